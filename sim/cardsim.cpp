#include "cardsim.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace cardsim {

namespace {

using bloqueur::NumberLength;
constexpr char Empty = bloqueur::EmptyWireByte;

using Clock = std::chrono::steady_clock;

constexpr qsizetype FloodBlock = 4096;

std::runtime_error sysError(const char *what)
{
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

QByteArray padded(QByteArray bytes, int length)
{
    if (bytes.size() < length)
        bytes.append(length - bytes.size(), Empty);
    return bytes;
}

bool isEmptySlot(const QByteArray &number)
{
    for (char c : number)
        if (c != Empty)
            return false;
    return true;
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A byte is stamped when this thread reads it: held off the CPU, it stamps late and reads
// several bytes at once. Real-time priority keeps it ahead of a busy machine's other work.
void raiseReaderPriority()
{
    sched_param param{};
    param.sched_priority = ::sched_get_priority_max(SCHED_FIFO);
    int error = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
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
    param.sched_priority = 0;
    (void)::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &param);
}

} // namespace

CardState::CardState()
{
    numbers.fill(QByteArray(NumberLength, Empty));
}

void CardState::setNumber(int n, const QByteArray &digits)
{
    if (n < 1 || n > static_cast<int>(numbers.size()))
        return;
    numbers[n - 1] = padded(digits.left(NumberLength), NumberLength);
}

int CardState::count() const
{
    int n = static_cast<int>(numbers.size());
    while (n > 0 && isEmptySlot(numbers[n - 1]))
        --n;
    return n;
}

struct CardSimulator::Impl {
    // Where the card stands in a save. Every byte that does not fit drops it to Idle.
    enum class Save { Idle, FrameStart, InFrame, AwaitZ, AwaitF, ModeDigits };

    struct Chunk {
        Clock::time_point due;
        QByteArray bytes;
        bool hangUp = false; // the line closes once everything before it is written
    };

    Options options;

    mutable std::mutex mutex; // guards everything below read by other threads
    CardState state;
    Faults faults;
    int delayMs = 0;
    int replyDelayMs = 0;
    std::vector<TraceEntry> traceEntries;
    int reads = 0;               // read() calls that returned bytes
    std::array<int, 256> seen{}; // occurrences of each byte value since the faults were set
    int completedSaves = 0;
    QString slavePath;
    std::atomic<bool> hungUp{false};
    bool flooding = false;

    // Owned by the card thread while it runs.
    int master = -1;
    int slave = -1; // kept open so the line never sees the last close
    int wakeRead = -1;
    int wakeWrite = -1;
    std::FILE *traceFile = nullptr;
    std::thread thread;
    std::atomic<bool> stopping{false};
    bool running = false;

    Save save = Save::Idle;
    std::array<QByteArray, bloqueur::SlotCount> pendingNumbers;
    int frameIndex = 0;
    QByteArray frame;
    quint32 modeValue = 0; // saturates just past 65535: only whether it fits matters
    bool modeHasDigit = false;

    std::deque<Chunk> queue;
    QByteArray outgoing;
    Clock::time_point busyUntil{};

    void openLine();
    void closeLine();
    void placeLink();
    void removeLink();
    void run();
    void receive(const char *bytes, ssize_t n);
    void handle(quint8 byte, Clock::time_point at);
    bool handleSave(quint8 byte);
    void command(char letter, Clock::time_point at);
    void queueAt(Clock::time_point due, const QByteArray &bytes);
    std::vector<QByteArray> loadAnswer() const; // the count line, then the number lines
    bool matches(const std::optional<ByteMatch> &match, quint8 byte) const
    {
        return match && static_cast<quint8>(match->byte) == byte && seen[byte] == match->occurrence;
    }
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
    ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    if (n < 0)
        return;
    target[n] = 0;
    // Leave it alone if another instance took the name over since.
    if (slavePath.toLocal8Bit() == QByteArray(target))
        ::unlink(link.constData());
}

void CardSimulator::Impl::queueAt(Clock::time_point due, const QByteArray &bytes)
{
    queue.push_back({due, bytes});
    busyUntil = std::max(busyUntil, due);
}

std::vector<QByteArray> CardSimulator::Impl::loadAnswer() const
{
    const int n = faults.count ? *faults.count : state.count();
    const int lineLength = std::max(NumberLength, faults.numberLineLength.value_or(NumberLength));
    std::vector<QByteArray> lines;
    lines.push_back(QByteArray(1, static_cast<char>(static_cast<quint8>(n))) + '\r');
    const int sent = std::min(n, faults.numberLinesSent.value_or(n));
    for (int i = 0; i < sent; ++i) {
        const QByteArray number = i < static_cast<int>(state.numbers.size())
                                      ? state.numbers[i]
                                      : padded("99", NumberLength);
        lines.push_back(padded(number, lineLength) + '\r');
    }
    return lines;
}

void CardSimulator::Impl::command(char letter, Clock::time_point at)
{
    // The card works through bytes one after the other: a slow answer holds back the next.
    const auto echoDue = std::max(at, busyUntil) + std::chrono::milliseconds(delayMs);
    if (!faults.noEcho.contains(letter))
        queueAt(echoDue, QByteArray(1, letter) + '\r');
    busyUntil = std::max(busyUntil, echoDue);

    const auto answerDue = echoDue + std::chrono::milliseconds(replyDelayMs);
    if (faults.hangUpForAnswer.contains(letter)) {
        queue.push_back({answerDue, {}, true});
        busyUntil = std::max(busyUntil, answerDue);
        return;
    }
    switch (letter) {
    case '?': {
        const std::vector<QByteArray> lines = loadAnswer();
        const std::chrono::milliseconds interval(faults.numberLineIntervalMs);
        for (size_t i = 0; i < lines.size(); ++i)
            queueAt(answerDue + static_cast<int>(i) * interval, lines[i]);
        break;
    }
    case 'U': {
        QByteArray line = faults.modeText ? *faults.modeText : QByteArray::number(state.modeWord);
        if (!faults.noMarker.contains('U'))
            line.append('V');
        queueAt(answerDue, line + '\r');
        break;
    }
    case 'Y': {
        QByteArray line =
            faults.counterText ? *faults.counterText : QByteArray::number(state.counter);
        if (!faults.noMarker.contains('Y'))
            line.append('Q');
        queueAt(answerDue, line + '\r');
        break;
    }
    case 'O':
        if (!faults.ignoreReset)
            state.counter = 0;
        break;
    default:
        break;
    }
}

// Returns true when the byte belonged to the save under way.
bool CardSimulator::Impl::handleSave(quint8 byte)
{
    const bool data = (byte >= '0' && byte <= '9') || byte == quint8(Empty);
    switch (save) {
    case Save::Idle:
        return false;
    case Save::FrameStart:
        if (byte == 'N') {
            frame.clear();
            save = Save::InFrame;
            return true;
        }
        break;
    case Save::InFrame:
        if (data && frame.size() < NumberLength) {
            frame.append(static_cast<char>(byte));
            return true;
        }
        if (byte == 'M') {
            pendingNumbers[frameIndex++] = padded(frame, NumberLength);
            save = frameIndex == static_cast<int>(pendingNumbers.size()) ? Save::AwaitZ
                                                                         : Save::FrameStart;
            return true;
        }
        break;
    case Save::AwaitZ:
        if (byte == 'Z') {
            save = Save::AwaitF;
            return true;
        }
        break;
    case Save::AwaitF:
        if (byte == 'F') {
            modeValue = 0;
            modeHasDigit = false;
            save = Save::ModeDigits;
            return true;
        }
        break;
    case Save::ModeDigits:
        if (byte >= '0' && byte <= '9') {
            modeValue = std::min<quint32>(modeValue * 10 + (byte - '0'), 0x10000);
            modeHasDigit = true;
            return true;
        }
        if (byte == 'G') {
            if (modeHasDigit && modeValue <= 0xFFFF) {
                if (!faults.keepOldList) {
                    state.numbers = pendingNumbers;
                    state.modeWord = static_cast<quint16>(modeValue);
                }
                if (faults.corruptSavedSlot && *faults.corruptSavedSlot >= 1 &&
                    *faults.corruptSavedSlot <= bloqueur::SlotCount) {
                    // As a byte damaged on the line: a digit becomes the next one, an empty
                    // position a 9.
                    char &first = state.numbers[size_t(*faults.corruptSavedSlot - 1)][0];
                    first = first >= '0' && first <= '9' ? char('0' + (first - '0' + 1) % 10) : '9';
                }
                ++completedSaves;
            }
            save = Save::Idle;
            return true;
        }
        break;
    }
    save = Save::Idle;
    return false;
}

void CardSimulator::Impl::handle(quint8 byte, Clock::time_point at)
{
    if (byte == 'K') {
        save = Save::FrameStart;
        frameIndex = 0;
        command('K', at);
        return;
    }
    const Save before = save;
    if (handleSave(byte)) {
        const bool echoed = (before == Save::AwaitZ && byte == 'Z') ||
                            (before == Save::AwaitF && byte == 'F') ||
                            (before == Save::ModeDigits && byte == 'G');
        if (echoed)
            command(static_cast<char>(byte), at);
        return;
    }
    switch (byte) {
    case '?':
    case 'U':
    case 'Y':
    case 'O':
        command(static_cast<char>(byte), at);
        break;
    default:
        break; // not a command on its own: the card says nothing
    }
}

void CardSimulator::Impl::receive(const char *bytes, ssize_t n)
{
    const auto now = Clock::now();
    const std::int64_t us =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    std::lock_guard<std::mutex> lock(mutex);
    const int read = ++reads;
    for (ssize_t i = 0; i < n; ++i) {
        const auto byte = static_cast<quint8>(bytes[i]);
        traceEntries.push_back({us, byte, read});
        if (traceFile) {
            std::fprintf(traceFile, "%lld %02x %d\n", static_cast<long long>(us), byte, read);
            std::fflush(traceFile);
        }
        ++seen[byte];
        if (matches(faults.hangUpAfter, byte)) {
            hangUp();
            return;
        }
        handle(byte, now);
        const auto after = std::max(now, busyUntil);
        if (matches(faults.strayAfter, byte))
            queueAt(after, faults.strayLine);
        if (matches(faults.overlongAfter, byte))
            queueAt(after, QByteArray(std::max(0, faults.overlongLength), 'A'));
        if (matches(faults.floodAfter, byte) && !faults.floodLine.isEmpty()) {
            lowerPriorityForFlood();
            flooding = true;
        }
    }
}

void CardSimulator::Impl::hangUp()
{
    closeLine();
    queue.clear();
    outgoing.clear();
    save = Save::Idle;
    flooding = false;
    hungUp = true;
}

void CardSimulator::Impl::flushDue()
{
    const auto now = Clock::now();
    bool hangUpDue = false;
    while (!hangUpDue && !queue.empty() && queue.front().due <= now) {
        outgoing.append(queue.front().bytes);
        hangUpDue = queue.front().hangUp;
        queue.pop_front();
    }
    topUpFlood();
    while (!outgoing.isEmpty() && master >= 0) {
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
    // The answers due before the flood began go first.
    if (!flooding || !queue.empty())
        return;
    while (outgoing.size() < FloodBlock)
        outgoing.append(faults.floodLine);
}

void CardSimulator::Impl::run()
{
    raiseReaderPriority();
    char buffer[4096];
    while (!stopping) {
        int timeout = -1;
        if (!queue.empty()) {
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(queue.front().due - Clock::now());
            timeout = static_cast<int>(std::max<std::int64_t>(0, wait.count()));
        }
        pollfd fds[2] = {
            {wakeRead, POLLIN, 0},
            {master, static_cast<short>(POLLIN | (outgoing.isEmpty() ? 0 : POLLOUT)), 0}};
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
        std::lock_guard<std::mutex> lock(mutex);
        flushDue();
    }
}

CardSimulator::CardSimulator(Options options) : d(std::make_unique<Impl>())
{
    d->options = std::move(options);
    d->state = d->options.initial;
    d->faults = d->options.faults;
    d->delayMs = d->options.delayMs;
    d->replyDelayMs = d->options.replyDelayMs;
}

CardSimulator::~CardSimulator()
{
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
        d->seen.fill(0);
    }
    d->hungUp = false;
    d->flooding = false;
    d->save = Impl::Save::Idle;
    d->queue.clear();
    d->outgoing.clear();
    d->busyUntil = {};
    d->stopping = false;
    d->running = true;
    d->thread = std::thread([this] { d->run(); });
}

void CardSimulator::stop()
{
    if (!d->running)
        return;
    d->stopping = true;
    const char wake = 1;
    [[maybe_unused]] const ssize_t n = ::write(d->wakeWrite, &wake, 1);
    d->thread.join();
    d->running = false;
    d->removeLink();
    d->closeLine();
    closeFd(d->wakeRead);
    closeFd(d->wakeWrite);
}

void CardSimulator::restart()
{
    stop();
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->faults = Faults{};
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
    return d->state;
}

void CardSimulator::setState(const CardState &state)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->state = state;
}

void CardSimulator::setFaults(const Faults &faults)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->faults = faults;
    if (d->flooding)
        d->outgoing.clear(); // the rest of the flood, not yet on the line
    d->flooding = false;
    d->seen.fill(0);
}

void CardSimulator::setDelays(int delayMs, int replyDelayMs)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->delayMs = std::max(0, delayMs);
    d->replyDelayMs = std::max(0, replyDelayMs);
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
    return d->completedSaves;
}

bool CardSimulator::hungUp() const
{
    return d->hungUp;
}

} // namespace cardsim
