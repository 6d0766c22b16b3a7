// The main of every test program: GoogleTest's, from a known environment, with failures that
// explain themselves.
//
// The program starts from the environment of cmake/test_environment.cmake (the player's folders,
// the display, the temporary folder, the language and the program's own switches cleared or set),
// whoever runs it, so that neither its tests nor the runs they start depend on the machine; a test
// that needs one of them sets it for its own runs.
//
// GoogleTest reports an exception that escapes a test at "unknown file", which tells a reader
// neither where to look nor that nothing caught it. The printer here reports it at the test's own
// file and line, names the test, and keeps the exception's message; every other line is GoogleTest's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

// "NAME=set:VALUE" or "NAME=unset:", joined by '|'.
void startFromTheKnownEnvironment(std::string_view all) {
    while (!all.empty()) {
        const size_t           end = std::min(all.find('|'), all.size());
        const std::string_view entry = all.substr(0, end);
        all.remove_prefix(std::min(end + 1, all.size()));
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string      name(entry.substr(0, equals));
        const std::string_view change = entry.substr(equals + 1);
        if (change.starts_with("set:"))
            setenv(name.c_str(), std::string(change.substr(4)).c_str(), 1);
        else if (change.starts_with("unset:"))
            unsetenv(name.c_str());
    }
}

class ExplainingPrinter : public ::testing::EmptyTestEventListener {
public:
    explicit ExplainingPrinter(::testing::TestEventListener* printer) : printer_(printer) {}

    void OnTestProgramStart(const ::testing::UnitTest& u) override { printer_->OnTestProgramStart(u); }
    void OnTestIterationStart(const ::testing::UnitTest& u, int i) override {
        printer_->OnTestIterationStart(u, i);
    }
    void OnEnvironmentsSetUpStart(const ::testing::UnitTest& u) override {
        printer_->OnEnvironmentsSetUpStart(u);
    }
    void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& u) override {
        printer_->OnEnvironmentsSetUpEnd(u);
    }
    void OnTestSuiteStart(const ::testing::TestSuite& s) override { printer_->OnTestSuiteStart(s); }
    void OnTestStart(const ::testing::TestInfo& t) override {
        current_ = &t;
        printer_->OnTestStart(t);
    }
    void OnTestPartResult(const ::testing::TestPartResult& r) override {
        if (r.file_name() || !r.failed()) {
            printer_->OnTestPartResult(r);
            return;
        }
        // No place: an exception GoogleTest caught around a test's body, set-up or tear-down.
        const std::string where = current_ ? std::string(current_->test_suite_name()) + "." + current_->name()
                                           : std::string("the test program");
        const std::string said = "an exception that nothing caught ended " + where + ": " + r.message();
        const ::testing::TestPartResult placed(r.type(), current_ ? current_->file() : nullptr,
                                               current_ ? current_->line() : -1, said.c_str());
        printer_->OnTestPartResult(placed);
    }
    void OnTestEnd(const ::testing::TestInfo& t) override {
        printer_->OnTestEnd(t);
        current_ = nullptr;
    }
    void OnTestSuiteEnd(const ::testing::TestSuite& s) override { printer_->OnTestSuiteEnd(s); }
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest& u) override {
        printer_->OnEnvironmentsTearDownStart(u);
    }
    void OnEnvironmentsTearDownEnd(const ::testing::UnitTest& u) override {
        printer_->OnEnvironmentsTearDownEnd(u);
    }
    void OnTestIterationEnd(const ::testing::UnitTest& u, int i) override {
        printer_->OnTestIterationEnd(u, i);
    }
    void OnTestProgramEnd(const ::testing::UnitTest& u) override { printer_->OnTestProgramEnd(u); }

private:
    std::unique_ptr<::testing::TestEventListener> printer_;
    const ::testing::TestInfo*                    current_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    startFromTheKnownEnvironment(SKERROW_TEST_ENVIRONMENT);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    if (::testing::TestEventListener* printer = listeners.default_result_printer())
        listeners.Append(new ExplainingPrinter(listeners.Release(printer)));
    return RUN_ALL_TESTS();
}
