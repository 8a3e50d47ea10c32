/*
 * Puts a CardModel behind a pseudo-terminal. start() opens the pair, places the link and launches
 * one thread that polls the master side and a wake-up pipe: bytes read are stamped, traced and
 * passed to the card, whose due answers gather in outgoing until the line takes them. One mutex
 * guards the card, the trace and outgoing, so other threads may query or change them while the
 * line runs. A hang-up closes the line but not the thread, so stop() must still join it before
 * another start() has any effect.
 */
#include "cardsim.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace cardsim {

namespace {

using Clock = CardModel::Clock;

constexpr qsizetype FloodBlock = 4096;

// Reads errno, so it must be called before anything, even close(), can change it; openLine
// therefore builds the exception first and closes afterwards.
std::runtime_error sysError(const char *what)
{
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    // -1 makes a second close harmless, as when stop() follows a hang-up, and poll() skips a
    // negative descriptor.
    fd = -1;
}

// A byte is stamped when this thread reads it: held off the CPU, it stamps late and reads
// several bytes at once. Real-time priority keeps it ahead of a busy machine's other work.
void raiseReaderPriority()
{
    sched_param param{};
    param.sched_priority = ::sched_get_priority_max(SCHED_FIFO);
    int error = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
    // EPERM rules out the top priority, but RLIMIT_RTPRIO may still grant a lower one: with a
    // maximum of 99 and a limit of 20, the second try asks for 20. The pthread calls return their
    // error instead of setting errno.
    rlimit limit{};
    if (error == EPERM && ::getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0) {
        param.sched_priority = static_cast<int>(
            std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(param.sched_priority)));
        error = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
    }
    if (error == 0)
        return;
    static std::once_flag told;
    std::call_once(told, [error] {
        std::fprintf(stderr,
                     "cardsim: reader at ordinary priority, no real-time scheduling (%s); "
                     "time stamps may run late on a busy machine\n",
                     std::strerror(error));
    });
}

// A flood writes as fast as the line takes it: at real-time priority that would hold a core
// from every other card simulated on the machine, and make their stamps late.
void lowerPriorityForFlood()
{
    sched_param param{};
    // SCHED_OTHER takes only priority 0. This thread is not raised again; the one made by the next
    // start() is.
    param.sched_priority = 0;
    (void)::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &param);
}

} // namespace

// The line: the pseudo-terminal, the link to it, and the thread that reads what the program
// writes, hands it to the card and writes the card's answers when they are due.
struct CardSimulator::Impl {
    Options options;

    mutable std::mutex mutex; // guards everything below read by other threads
    CardModel card;
    std::vector<TraceEntry> traceEntries;
    int reads = 0; // read() calls that returned bytes
    QString slavePath;
    std::atomic<bool> hungUp{false};
    QByteArray outgoing; // taken from the card, not yet taken by the line

    // Owned by the line's thread while it runs.
    int master = -1;
    int slave = -1; // kept open so the line never sees the last close
    int wakeRead = -1;
    int wakeWrite = -1;
    std::FILE *traceFile = nullptr;
    std::thread thread;
    std::atomic<bool> stopping{false};
    // Used without the mutex by start() and stop(), so one controlling thread should make those
    // calls. A hang-up leaves it true, since the thread still has to be joined.
    bool running = false;

    void openLine();
    void closeLine();
    void placeLink();
    void removeLink();
    void run();
    // Takes the mutex itself. The three functions after it expect the caller to hold it, as it is
    // not recursive.
    void receive(const char *bytes, ssize_t n);
    void flushDue();
    void topUpFlood();
    void hangUp();
};

void CardSimulator::Impl::openLine()
{
    int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw sysError("posix_openpt");
    char name[256];
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0) {
        auto error = sysError("pty");
        ::close(fd);
        throw error;
    }
    int s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s < 0) {
        auto error = sysError(name);
        ::close(fd);
        throw error;
    }
    // Raw mode keeps the terminal layer from echoing the card's bytes, turning carriage returns
    // into newlines or holding input back until a line is complete.
    termios tio{};
    ::tcgetattr(s, &tio);
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B9600);
    ::tcsetattr(s, TCSANOW, &tio);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    master = fd;
    slave = s;
    std::lock_guard<std::mutex> lock(mutex);
    slavePath = QString::fromLocal8Bit(name);
}

void CardSimulator::Impl::closeLine()
{
    closeFd(master);
    closeFd(slave);
}

void CardSimulator::Impl::placeLink()
{
    if (options.linkPath.isEmpty())
        return;
    const QByteArray link = options.linkPath.toLocal8Bit();
    struct stat st {
    };
    if (::lstat(link.constData(), &st) == 0) {
        // Never delete a real file someone pointed us at by mistake.
        if (!S_ISLNK(st.st_mode))
            throw std::runtime_error(link.toStdString() + ": exists and is not a symbolic link");
        ::unlink(link.constData());
    }
    if (::symlink(slavePath.toLocal8Bit().constData(), link.constData()) != 0)
        throw sysError(link.constData());
}

void CardSimulator::Impl::removeLink()
{
    if (options.linkPath.isEmpty())
        return;
    const QByteArray link = options.linkPath.toLocal8Bit();
    char target[256];
    // readlink writes no terminator, so one byte is kept back for the zero stored at n.
    ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    if (n < 0)
        return;
    target[n] = 0;
    // Leave it alone if another instance took the name over since.
    if (slavePath.toLocal8Bit() == QByteArray(target))
        ::unlink(link.constData());
}

void CardSimulator::Impl::receive(const char *bytes, ssize_t n)
{
    // Taken before the lock, so waiting for another thread does not make the stamp late. It serves
    // the whole read: three bytes from the eighth read share it and the number 8.
    const auto now = Clock::now();
    const std::int64_t us =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    std::lock_guard<std::mutex> lock(mutex);
    const int read = ++reads;
    for (ssize_t i = 0; i < n; ++i) {
        const auto byte = static_cast<quint8>(bytes[i]);
        // Recorded before the card sees it, so a byte that causes a hang-up is in the trace; those
        // after it in the same read are neither traced nor handled.
        traceEntries.push_back({us, byte, read});
        if (traceFile) {
            std::fprintf(traceFile, "%lld %02x %d\n", static_cast<long long>(us), byte, read);
            std::fflush(traceFile);
        }
        const bool wasFlooding = card.isFlooding();
        if (!card.receive(byte, now)) {
            hangUp();
            return;
        }
        if (!wasFlooding && card.isFlooding())
            lowerPriorityForFlood();
    }
}

// Runs on the line's thread, which goes on afterwards: with master at -1 poll() ignores the line,
// and the wake pipe is left to end the wait.
void CardSimulator::Impl::hangUp()
{
    closeLine();
    card.lineClosed();
    outgoing.clear();
    hungUp = true;
}

void CardSimulator::Impl::flushDue()
{
    const bool hangUpDue = card.takeDue(Clock::now(), outgoing);
    topUpFlood();
    while (!outgoing.isEmpty() && master >= 0) {
        // The master is non-blocking, so a full line fails with EAGAIN instead of stalling the
        // thread with the mutex held. After a short write the rest stays in outgoing.
        const ssize_t n = ::write(master, outgoing.constData(), outgoing.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break; // full: wait for POLLOUT
        }
        outgoing.remove(0, n);
    }
    // Left non-empty, so that the next poll waits for the line to take more.
    topUpFlood();
    if (hangUpDue)
        hangUp();
}

void CardSimulator::Impl::topUpFlood()
{
    const QByteArray line = card.floodLine();
    if (line.isEmpty())
        return;
    // Adds whole lines, so none is cut at the block's end: from empty, the six bytes of "FLOOD\r"
    // go in 683 times, 4098 bytes. An empty line would loop here for ever, hence the return above.
    while (outgoing.size() < FloodBlock)
        outgoing.append(line);
}

void CardSimulator::Impl::run()
{
    raiseReaderPriority();
    char buffer[4096];
    while (!stopping) {
        int timeout = -1;
        bool writing = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (const std::optional<Clock::time_point> due = card.nextDue()) {
                // Rounded up: with 1.2 ms left it waits 2 ms, where 1 ms would wake too early and
                // then spin on zero timeouts. An overdue answer gives a negative wait, raised to 0
                // because a negative timeout means no limit.
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
                timeout = static_cast<int>(std::max<std::int64_t>(0, wait.count()));
            }
            // POLLOUT is asked for only while bytes are left to write; a line with room would
            // otherwise make every poll return at once.
            writing = !outgoing.isEmpty();
        }
        pollfd fds[2] = {{wakeRead, POLLIN, 0},
                         {master, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0}};
        const int r = ::poll(fds, 2, timeout);
        if (r < 0 && errno != EINTR)
            break;
        if (r > 0 && (fds[0].revents & POLLIN)) {
            while (::read(wakeRead, buffer, sizeof buffer) > 0) {
            }
        }
        if (r > 0 && master >= 0 && (fds[1].revents & POLLIN)) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                receive(buffer, n);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The kept slave fd should prevent this; if the line is gone anyway, stop
                // polling it rather than spin.
                std::lock_guard<std::mutex> lock(mutex);
                hangUp();
            }
        }
        // Flushes after each wake-up, whatever caused it. The lock ends with the pass, which lets
        // other threads in even during a flood.
        std::lock_guard<std::mutex> lock(mutex);
        flushDue();
    }
}

CardSimulator::CardSimulator(Options options) : d(std::make_unique<Impl>())
{
    d->options = std::move(options);
    d->card = CardModel(d->options.initial, d->options.faults);
    d->card.setDelays(d->options.delayMs, d->options.replyDelayMs);
}

CardSimulator::~CardSimulator()
{
    // The thread writes to traceFile, so it must be joined before the file is closed.
    stop();
    if (d->traceFile)
        std::fclose(d->traceFile);
}

void CardSimulator::start()
{
    if (d->running)
        return;
    if (!d->options.tracePath.isEmpty() && !d->traceFile) {
        d->traceFile = std::fopen(d->options.tracePath.toLocal8Bit().constData(), "a");
        if (!d->traceFile)
            throw sysError(d->options.tracePath.toLocal8Bit().constData());
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw sysError("pipe");
    d->wakeRead = pipeFds[0];
    d->wakeWrite = pipeFds[1];
    try {
        d->openLine();
        d->placeLink();
    } catch (...) {
        d->closeLine();
        closeFd(d->wakeRead);
        closeFd(d->wakeWrite);
        throw;
    }
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->card.lineOpened();
        d->outgoing.clear();
    }
    // Reset before the thread exists: run() would leave at once if stopping were still true from
    // the last stop().
    d->hungUp = false;
    d->stopping = false;
    d->running = true;
    d->thread = std::thread([this] { d->run(); });
}

void CardSimulator::stop()
{
    if (!d->running)
        return;
    // The flag goes before the wake-up byte. The other way round, the thread could drain the byte,
    // find the flag still false and go back to a poll without a timeout.
    d->stopping = true;
    const char wake = 1;
    [[maybe_unused]] const ssize_t n = ::write(d->wakeWrite, &wake, 1);
    // Joined before anything is closed, since the thread uses the descriptors without the mutex.
    d->thread.join();
    d->running = false;
    d->removeLink();
    d->closeLine();
    closeFd(d->wakeRead);
    closeFd(d->wakeWrite);
}

void CardSimulator::restart()
{
    // Works after a hang-up too, as running is still true then. The faults are cleared before
    // start(), so the new line's first byte cannot set off an old one.
    stop();
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->card.setFaults(Faults{});
    }
    start();
}

QString CardSimulator::slavePath() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->slavePath;
}

QString CardSimulator::devicePath() const
{
    return d->options.linkPath.isEmpty() ? slavePath() : d->options.linkPath;
}

CardState CardSimulator::state() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->card.state();
}

void CardSimulator::setState(const CardState &state)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->card.setState(state);
}

void CardSimulator::setFaults(const Faults &faults)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Asked before setFaults, which ends the flood and would turn the answer to false.
    if (d->card.isFlooding())
        d->outgoing.clear(); // the rest of the flood, not yet on the line
    d->card.setFaults(faults);
}

void CardSimulator::setDelays(int delayMs, int replyDelayMs)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->card.setDelays(delayMs, replyDelayMs);
}

std::vector<TraceEntry> CardSimulator::trace() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->traceEntries;
}

QByteArray CardSimulator::receivedBytes() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    QByteArray bytes;
    bytes.reserve(static_cast<int>(d->traceEntries.size()));
    for (const auto &entry : d->traceEntries)
        bytes.append(static_cast<char>(entry.byte));
    return bytes;
}

void CardSimulator::clearTrace()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->traceEntries.clear();
}

int CardSimulator::completedSaves() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->card.completedSaves();
}

bool CardSimulator::hungUp() const
{
    return d->hungUp;
}

} // namespace cardsim
