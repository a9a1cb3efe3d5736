// Concurrent writers: processes and threads registering at the same time lose nothing, and
// readers never see a half-written file.
#include <dirent.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "registry_fixture.h"

namespace {

using RegistryConcurrency = TempRegistry;

// What one writer registers: its own class key with a server path and threading model, plus a
// value in a key all writers share.
int RegisterAs(const std::string& who, int count) {
    // An id joins the writer's name and the index, such as "p3-7", so no two writers use the same
    // key or value name and every lost entry can be told apart.
    for (int i = 0; i < count; ++i) {
        std::string id = who + "-" + std::to_string(i);
        HKEY hk = CreateKey(("CLSID\\{" + id + "}\\InprocServer32").c_str());
        if (!hk)
            return 10;
        // The codes 10, 11 and 12 tell which step failed. In the process test they become the
        // child's exit status, so they must stay nonzero and below 256.
        if (SetString(hk, nullptr, "/srv/" + id + ".ax") != ERROR_SUCCESS ||
            SetString(hk, "ThreadingModel", "Both") != ERROR_SUCCESS)
            return 11;
        RegCloseKey(hk);
        // The shared key is reopened in each round, so all writers keep changing the same key. A
        // writer that saved a stale view of it would drop values the others had just added.
        HKEY shared = CreateKey("Shared");
        if (!shared || SetString(shared, id.c_str(), id) != ERROR_SUCCESS)
            return 12;
        RegCloseKey(shared);
    }
    return 0;
}

void ExpectRegistered(const std::string& who, int count) {
    for (int i = 0; i < count; ++i) {
        std::string id = who + "-" + std::to_string(i);
        SCOPED_TRACE(id);
        std::string key = "CLSID\\{" + id + "}\\InprocServer32";
        EXPECT_EQ(QueryString(key.c_str(), nullptr), "/srv/" + id + ".ax");
        EXPECT_EQ(QueryString(key.c_str(), "ThreadingModel"), "Both");
        EXPECT_EQ(QueryString("Shared", id.c_str()), id);
    }
}

TEST_F(RegistryConcurrency, ProcessesRegisteringAtOnceLoseNothing) {
    constexpr int kProcesses = 6, kEach = 15;
    // Unflushed stdio buffers are copied by fork, and a child could then print the same text a
    // second time.
    fflush(nullptr);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        // Leaving through _exit keeps the child out of the checks below and out of the fixture's
        // TearDown, which would remove the directory while its siblings still write there.
        if (pid == 0)
            _exit(RegisterAs("p" + std::to_string(p), kEach));
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    // The helper's own ASSERT only returns from the helper, so this wrapper is what stops the test
    // when a child did not end normally.
    ASSERT_NO_FATAL_FAILURE(ExpectChildrenSucceeded(children));
    for (int p = 0; p < kProcesses; ++p)
        ExpectRegistered("p" + std::to_string(p), kEach);
    HKEY clsid = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &clsid), ERROR_SUCCESS);
    char name[64];
    DWORD n = 0, cch = sizeof name;
    while (RegEnumKeyExA(clsid, n, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        ++n;
        // The call replaces the capacity in cch with the length of the name, so it must be reset
        // or a longer name that follows would not fit.
        cch = sizeof name;
    }
    // Each id adds one direct subkey of CLSID, so 6 processes with 15 ids each make 90.
    EXPECT_EQ(n, (DWORD)(kProcesses * kEach));
    RegCloseKey(clsid);
    // Only the registry itself is left behind: no lock file, no temporary.
    std::vector<std::string> files;
    if (DIR* d = opendir(m_dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                files.push_back(e->d_name);
        closedir(d);
    }
    EXPECT_EQ(files, std::vector<std::string>{"registry"});
}

TEST_F(RegistryConcurrency, ThreadsWriteWhileOthersRead) {
    constexpr int kWriters = 4, kEach = 20;
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::thread reader([&] {
        while (!done.load()) {
            HKEY hk = nullptr;
            LONG r = RegOpenKeyExA(HKEY_CLASSES_ROOT, "Shared", 0, KEY_READ, &hk);
            if (r == ERROR_SUCCESS) {
                char name[64];
                // The loop has no count to go by; it ends when the call fails, and that last
                // result stays in r for the check below.
                for (DWORD i = 0;; ++i) {
                    DWORD cch = sizeof name;
                    r = RegEnumValueA(hk, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
                    if (r != ERROR_SUCCESS)
                        break;
                }
                RegCloseKey(hk);
            }
            // Not found is normal until a writer has created Shared, and no more items is how a
            // complete listing ends. Any other result, such as ERROR_BADDB for a file that does
            // not parse, counts as a bad read.
            if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND && r != ERROR_NO_MORE_ITEMS)
                ++badReads;
        }
    });
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    // The index is captured by value because the loop changes it while the threads start; the
    // counter is shared by reference and outlives the joins.
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            if (RegisterAs("t" + std::to_string(w), kEach) != 0)
                ++failures;
        });
    for (auto& t : writers)
        t.join();
    // Set only after the writers are joined, so the reader keeps reading for as long as they
    // write.
    done = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(badReads.load(), 0);
    for (int w = 0; w < kWriters; ++w)
        ExpectRegistered("t" + std::to_string(w), kEach);
}

}  // namespace
