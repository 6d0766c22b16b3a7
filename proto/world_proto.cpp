// Signing and checking submissions, and the wire's text forms.
#include "proto/world_proto.h"

#include <sodium.h>

#include <vector>

namespace world {
namespace {
// Builds the bytes a submission's signature covers, and checks signatures, keys, names and text
// forms. digestOf feeds signedMessage, whose result goes to sign on one side and verify on the
// other, so both must build it byte for byte alike. Binary values travel as std::string and may
// hold NULs, so their sizes bound them, not terminators. The one state kept is cryptoReady's
// result, fixed at its first call.
const char kDomain[] = "skerrow world submission 1";

const unsigned char* bytesOf(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// ASCII only, whatever the locale says a letter is.
bool alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool nameChar(unsigned char c) { return alnum(c) || c == ' ' || c == '.' || c == '_' || c == '-'; }
}  // namespace

bool cryptoReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string digestOf(const std::string& bytes) {
    std::string out(kDigestBytes, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()), bytesOf(bytes), bytes.size());
    return out;
}

std::string signedMessage(const std::string& name, const std::string& digest) {
    std::string m(kDomain, sizeof kDomain);  // with its NUL: the domain ends where the name starts
    m += name;
    // A name that passed nameProblem holds no NUL, so this one marks where the name ends and the
    // digest begins.
    m += '\0';
    m += digest;
    return m;
}

std::string sign(const std::string& message, const std::string& secretKey) {
    std::string sig(kSignatureBytes, '\0');
    // libsodium reads 64 bytes from the key pointer whatever the string holds. The empty result
    // for a wrong size fails verify's length test.
    if (secretKey.size() != kSecretKeyBytes) return {};
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr, bytesOf(message),
                         message.size(), bytesOf(secretKey));
    return sig;
}

bool verify(const std::string& message, const std::string& signature, const std::string& publicKey) {
    // The sizes are tested first because libsodium takes bare pointers and reads a fixed 64 and 32
    // bytes from them.
    return signature.size() == kSignatureBytes && publicKey.size() == kPublicKeyBytes &&
           crypto_sign_verify_detached(bytesOf(signature), bytesOf(message), message.size(),
                                       bytesOf(publicKey)) == 0;
}

void makeKeyPair(std::string& publicKey, std::string& secretKey) {
    publicKey.assign(kPublicKeyBytes, '\0');
    secretKey.assign(kSecretKeyBytes, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
}

std::string publicKeyOf(const std::string& secretKey) {
    return secretKey.size() == kSecretKeyBytes ? secretKey.substr(kSecretKeyBytes - kPublicKeyBytes)
                                               : std::string();
}

std::string toBase64(const std::string& bytes) {
    // The length counts the closing NUL: 32 bytes need 45, for 44 characters and the NUL at which
    // the string made below stops.
    const size_t      size = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::vector<char> out(size);
    sodium_bin2base64(out.data(), size, bytesOf(bytes), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    return std::string(out.data());
}

bool fromBase64(const std::string& text, std::string& bytes, size_t most) {
    // Refuses long text before any buffer is made. Padding can make the estimate up to two bytes
    // too high, hence the + 2: for most = 32, 44 characters give 33 and pass, 48 give 36 and fail.
    if (text.size() / 4 * 3 > most + 2) return false;
    bytes.assign(text.size() / 4 * 3 + 3, '\0');
    size_t      length = 0;
    const char* end = nullptr;
    // The decoder may stop early at a foreign character and still succeed, so end must reach the
    // end of the text. After a failure here bytes holds leftovers; empty text succeeds with no
    // bytes, so callers check the size themselves.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length > most)
        return false;
    bytes.resize(length);
    return true;
}

std::string nameProblem(const std::string& name) {
    // Must come first: front() and back() below need at least one character.
    if (name.empty()) return "a name is 1 to 24 characters";
    if (name.size() > kMostNameBytes) return "a name is at most 24 characters";
    for (char ch : name)
        if (!nameChar(static_cast<unsigned char>(ch)))
            return "a name has letters, digits, spaces, '.', '_' and '-' only";
    if (!alnum(static_cast<unsigned char>(name.front())) || !alnum(static_cast<unsigned char>(name.back())))
        return "a name starts and ends with a letter or a digit";
    if (name.find("  ") != std::string::npos) return "a name has no double spaces";
    return {};
}

std::string nameKey(const std::string& name) {
    std::string k;
    for (char ch : name) k += ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
    return k;
}

bool shallowJson(const std::string& text, int mostDepth) {
    int  depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With mostDepth 2, {"a":[1]} passes and {"a":[{}]} fails at its second brace. Whether
            // brackets pair up is left to the parser.
            if (++depth > mostDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace world
