// Linked into every test: the user's settings and data folders are a temporary folder of
// the test's own, set before anything reads them, so that no test reads another's or the
// user's, and none leaves anything behind.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class IsolatedFolders
{
public:
    IsolatedFolders()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bloqueur-test-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("bloqueur test: mkdtemp");
            std::abort();
        }
        m_root = pattern;
        const std::string config = m_root + "/config";
        const std::string data = m_root + "/data";
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(data);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    ~IsolatedFolders()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    IsolatedFolders(const IsolatedFolders &) = delete;
    IsolatedFolders &operator=(const IsolatedFolders &) = delete;

private:
    std::string m_root;
};

const IsolatedFolders isolatedFolders;

} // namespace
