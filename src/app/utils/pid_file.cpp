#include "pid_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <utility>

#if defined(Q_OS_WIN)
#include <windows.h>

#include <string>
#else
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw std::runtime_error(QStringLiteral("%1: %2").arg(path, reason).toStdString());
}

std::optional<qint64> parsePid(const QByteArray &raw)
{
    bool ok = false;
    const qint64 pid = raw.trimmed().toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return pid;
}

// More than any PID takes, little enough that a huge file is not read in.
constexpr qsizetype kReadLimit = 64;

#if defined(Q_OS_WIN)
QString windowsError(DWORD code) { return QStringLiteral("Windows 错误 %1").arg(code); }
#else
QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    [[nodiscard]] int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};
#endif
} // namespace

PidFile::PidFile(QString path)
    : m_path(std::move(path))
{
}

bool PidFile::exists() const
{
    const QFileInfo info(m_path);
    return info.exists() || info.isSymLink();
}

std::optional<qint64> PidFile::read() const
{
#if defined(Q_OS_WIN)
    const QFileInfo info(m_path);
    if (!info.exists() && !info.isSymLink()) {
        return std::nullopt;
    }
    if (info.isSymLink() || info.isJunction() || !info.isFile()) {
        fail(m_path, QStringLiteral("不是普通文件"));
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(m_path, file.errorString());
    }
    return parsePid(file.read(kReadLimit));
#else
    const QByteArray native = QFile::encodeName(m_path);
    // No link is followed and a FIFO does not make the open wait for a writer.
    Descriptor fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return std::nullopt;
        }
        fail(m_path, error == ELOOP ? QStringLiteral("是符号链接") : systemError(error));
    }
    struct stat info {
    };
    if (::fstat(fd.get(), &info) != 0) {
        fail(m_path, systemError(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        fail(m_path, QStringLiteral("不是普通文件"));
    }
    char buffer[kReadLimit];
    const ssize_t length = ::read(fd.get(), buffer, sizeof buffer);
    if (length < 0) {
        fail(m_path, systemError(errno));
    }
    return parsePid(QByteArray(buffer, static_cast<qsizetype>(length)));
#endif
}

void PidFile::write(qint64 pid) const
{
    const QByteArray content = QByteArray::number(pid);
    const QString directory = QFileInfo(m_path).absolutePath();
#if defined(Q_OS_WIN)
    Q_UNUSED(directory);
    const std::wstring target = QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath()).toStdWString();
    // A name of our own beside it, made new (never an existing file opened), then moved over
    // whatever is at the path: MoveFileEx replaces a link itself, not its target.
    std::wstring temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = target + L".new-" + std::to_wstring(GetCurrentProcessId()) + L"-"
            + std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt);
        handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        fail(m_path, windowsError(GetLastError()));
    }
    DWORD written = 0;
    const bool wrote = WriteFile(handle, content.constData(), static_cast<DWORD>(content.size()), &written, nullptr)
        && written == static_cast<DWORD>(content.size());
    const DWORD writeError = GetLastError();
    CloseHandle(handle);
    if (!wrote) {
        DeleteFileW(temporary.c_str());
        fail(m_path, windowsError(writeError));
    }
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD moveError = GetLastError();
        DeleteFileW(temporary.c_str());
        fail(m_path, windowsError(moveError));
    }
#else
    QByteArray temporary = QFile::encodeName(QDir(directory).filePath(QStringLiteral(".pid-XXXXXX")));
    // mkstemp opens with O_EXCL: a name someone else made is never opened.
    Descriptor fd(::mkstemp(temporary.data()));
    if (fd.get() < 0) {
        fail(m_path, systemError(errno));
    }
    const auto discard = [&temporary] { ::unlink(temporary.constData()); };
    const char *data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd.get(), data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            const int error = errno;
            discard();
            fail(m_path, systemError(error));
        }
        data += written;
        left -= written;
    }
    if (::close(fd.release()) != 0) {
        const int error = errno;
        discard();
        fail(m_path, systemError(error));
    }
    // rename replaces a link or a FIFO at the path itself; only a directory there refuses.
    if (::rename(temporary.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int error = errno;
        discard();
        fail(m_path, systemError(error));
    }
#endif
}

void PidFile::remove() const
{
#if defined(Q_OS_WIN)
    if (!exists()) {
        return;
    }
    QFile file(m_path);
    if (!file.remove()) {
        fail(m_path, file.errorString());
    }
#else
    // unlink removes a link, not what it points at.
    if (::unlink(QFile::encodeName(m_path).constData()) != 0 && errno != ENOENT) {
        fail(m_path, systemError(errno));
    }
#endif
}
