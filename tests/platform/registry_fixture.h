// A private registry file per test, and small helpers to read it from another process.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32.h"

class TempRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zorconv-reg-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_file = m_dir + "/registry";
        const char* old = getenv("ZORCONV_REGISTRY");
        m_hadOld = old != nullptr;
        if (old)
            m_old = old;
        setenv("ZORCONV_REGISTRY", m_file.c_str(), 1);
    }
    void TearDown() override {
        if (m_hadOld)
            setenv("ZORCONV_REGISTRY", m_old.c_str(), 1);
        else
            unsetenv("ZORCONV_REGISTRY");
        std::string cmd = "chmod -R u+w '" + m_dir + "' 2>/dev/null; rm -rf '" + m_dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    std::string FileText() const {
        std::ifstream in(m_file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void WriteFileText(const std::string& text) const {
        std::ofstream out(m_file, std::ios::binary | std::ios::trunc);
        out << text;
    }

    std::string m_dir;
    std::string m_file;

private:
    bool m_hadOld = false;
    std::string m_old;
};

// Runs fn in a child process and returns its exit status (fn's result), or -1 if it died.
inline int RunInChild(const std::function<int()>& fn) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Waits for each child process and expects every one to have exited normally with status 0.
inline void ExpectChildrenSucceeded(const std::vector<pid_t>& children) {
    for (pid_t pid : children) {
        SCOPED_TRACE(pid);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// Creates (or opens) a key below HKEY_CLASSES_ROOT; nullptr on failure.
inline HKEY CreateKey(const char* path, HKEY root = HKEY_CLASSES_ROOT) {
    HKEY hk = nullptr;
    return RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hk, nullptr) ==
                   ERROR_SUCCESS
               ? hk
               : nullptr;
}

inline LONG SetString(HKEY hk, const char* name, const std::string& s) {
    return RegSetValueExA(hk, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()),
                          (DWORD)s.size() + 1);
}

// The string value at root\path, or "<error N>".
inline std::string QueryString(const char* path, const char* name, HKEY root = HKEY_CLASSES_ROOT) {
    HKEY hk = nullptr;
    LONG r = RegOpenKeyExA(root, path, 0, KEY_READ, &hk);
    if (r != ERROR_SUCCESS)
        return "<error " + std::to_string(r) + ">";
    char buf[1024];
    DWORD size = sizeof buf, type = 0;
    r = RegQueryValueExA(hk, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(hk);
    if (r != ERROR_SUCCESS)
        return "<error " + std::to_string(r) + ">";
    return std::string(buf, size && buf[size - 1] == '\0' ? size - 1 : size);
}
