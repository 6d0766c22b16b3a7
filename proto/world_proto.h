// What the program and the leaderboard server agree on: how a submission is signed, how names are
// written, and the bytes-to-text forms on the wire. Used by both sides, so they cannot drift.
//
// A submission is one kept game: its packed record as the history keeps it, the player's name and
// an Ed25519 signature (libsodium) over "skerrow world submission 1", the name and the record's
// SHA-256 digest (which the page can make too, through WebCrypto). Changing a byte of the name or
// the record breaks the signature; sending the same record again is a repeat the server refuses by
// its digest.
#pragma once

#include <string>

namespace world {

constexpr size_t kPublicKeyBytes = 32, kSecretKeyBytes = 64, kSignatureBytes = 64, kDigestBytes = 32;
constexpr size_t kMostNameBytes = 24;

// False when libsodium cannot start (no entropy source).
bool        cryptoReady();
std::string digestOf(const std::string& bytes);  // SHA-256
// The exact bytes a submission's signature covers.
std::string signedMessage(const std::string& name, const std::string& digest);
std::string sign(const std::string& message, const std::string& secretKey);
bool        verify(const std::string& message, const std::string& signature, const std::string& publicKey);
// A fresh key pair; the secret key holds the public key in its second half.
void        makeKeyPair(std::string& publicKey, std::string& secretKey);
std::string publicKeyOf(const std::string& secretKey);

std::string toBase64(const std::string& bytes);
// False when text is not base64 (the standard alphabet, padded) or decodes to more than most bytes.
bool fromBase64(const std::string& text, std::string& bytes, size_t most);

// A player's name: 1 to 24 of letters, digits, space, '.', '_' and '-', starting and ending with a
// letter or digit. Empty when good, else what is wrong.
std::string nameProblem(const std::string& name);
// The form two names are the same in ("Ann" and "ann" are one player).
std::string nameKey(const std::string& name);

// False when text nests arrays and objects deeper than mostDepth (strings skipped). One pass, so a
// deep answer or body is refused before a JSON parser recurses into it.
bool shallowJson(const std::string& text, int mostDepth);

}  // namespace world
