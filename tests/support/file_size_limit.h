#pragma once
// A full disk without root: while a FileSizeLimit lives, a write past
// `bytes` into any file of this process fails with EFBIG ("File too
// large"), as writes on a full disk fail with ENOSPC. SIGXFSZ is ignored
// meanwhile so that the write fails instead of killing the process.
#include <csignal>
#include <sys/resource.h>

namespace veldrin::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        if (m_ok) {
            struct rlimit lower = m_old;
            lower.rlim_cur = bytes;
            m_ok = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
        }
    }
    ~FileSizeLimit()
    {
        if (m_ok)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool active() const { return m_ok; }

private:
    struct rlimit m_old {};
    void (*m_handler)(int) = SIG_DFL;
    bool m_ok = false;
};

} // namespace veldrin::test
