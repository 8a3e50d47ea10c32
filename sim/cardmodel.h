#pragma once

#include "cardfacts.h"

#include <QByteArray>
#include <array>
#include <chrono>
#include <deque>
#include <optional>
#include <vector>

// The call-blocking card itself, apart from the line it is reached by: what it stores, how
// and when it answers each byte, its save, and the faults it can be told to have.
namespace cardsim {

// What the card stores. Numbers are raw wire bytes: up to 14 digits; positions
// without a digit are 0xFF on the wire (an empty slot is fourteen 0xFF).
struct CardState {
    std::array<QByteArray, bloqueur::SlotCount> numbers{}; // each exactly 14 bytes
    quint16 modeWord = 0xFFFF;
    quint32 counter = 0;
    CardState();
    // Slot n (1..15) holding the digits of text ("0123"); "" empties it.
    void setNumber(int n, const QByteArray &digits);
    // The slots the card lists: up to its last occupied one, empty ones before it included.
    [[nodiscard]] int count() const;
};

// A byte chosen by its value and its occurrence (1 = the first time it is received).
struct ByteMatch {
    char byte = 0;
    int occurrence = 1;
};

struct Faults {
    QByteArray noEcho;                   // command letters that get no echo
    std::optional<ByteMatch> strayAfter; // a stray line after this received byte
    QByteArray strayLine = "STRAY\r";
    std::optional<int> count; // announced count (may exceed 15), lines filled from the state
    QByteArray noMarker;      // "U" and/or "Y": answer sent without its V/Q marker
    std::optional<QByteArray> modeText;    // raw text sent before "V" instead of the mode word
    std::optional<QByteArray> counterText; // raw text sent before "Q" instead of the counter
    std::optional<ByteMatch>
        overlongAfter; // after this byte's answer, a line of overlongLength bytes with no CR
    int overlongLength = 10000;
    std::optional<int> numberLineLength;  // number lines padded with 0xFF to this length
    std::optional<int> numberLinesSent;   // send only this many of the announced number lines
    std::optional<ByteMatch> hangUpAfter; // close the line after receiving this byte
    std::optional<int>
        corruptSavedSlot;         // a save stores this slot (1..15) with its first byte changed
    bool keepOldList = false;     // a save is echoed but stores nothing
    int numberLineIntervalMs = 0; // between the count line and each number line
    QByteArray hangUpForAnswer;   // "?", "U" and/or "Y": the line closes when the answer is due
    bool ignoreReset = false;     // "O" is echoed, the counter keeps its value
    // After this byte (and its answer), floodLine again and again, as fast as the line takes
    // it, until the faults are set again (what the line has not taken then is dropped) or the
    // line closes.
    std::optional<ByteMatch> floodAfter;
    QByteArray floodLine = "FLOOD\r";
};

// The card, byte by byte. It keeps the answers it owes with the time each is due; the line
// writes them when their time comes. Not thread-safe: whoever shares it locks around it.
class CardModel
{
public:
    using Clock = std::chrono::steady_clock;

    CardModel() = default;
    CardModel(const CardState &state, const Faults &faults);

    // The byte as received at that instant. False when the line is to close at once.
    [[nodiscard]] bool receive(quint8 byte, Clock::time_point at);

    // When the next answer is due; none while nothing is owed.
    [[nodiscard]] std::optional<Clock::time_point> nextDue() const;
    // Appends every answer due by now, in order, to out. True when the line is to close
    // after them.
    [[nodiscard]] bool takeDue(Clock::time_point now, QByteArray &out);
    // Once a flood fault has fired, until the faults are set again or the line closes.
    [[nodiscard]] bool isFlooding() const { return m_flooding; }
    // While the card floods and owes nothing else, the line it repeats; else empty.
    [[nodiscard]] QByteArray floodLine() const;

    // A fresh line: nothing owed, no save under way, occurrences counted afresh.
    void lineOpened();
    // The line closed: what was owed is dropped and a save under way is forgotten.
    void lineClosed();

    [[nodiscard]] const CardState &state() const { return m_state; }
    void setState(const CardState &state) { m_state = state; }
    // Takes over from now on: the flood stops and occurrences are counted afresh.
    void setFaults(const Faults &faults);
    void setDelays(int delayMs, int replyDelayMs);
    [[nodiscard]] int completedSaves() const { return m_completedSaves; }

private:
    // Where the card stands in a save. Every byte that does not fit drops it to Idle.
    enum class Save { Idle, FrameStart, InFrame, AwaitEndOfNumbers, AwaitModeWord, ModeDigits };

    struct Chunk {
        Clock::time_point due;
        QByteArray bytes;
        bool hangUp = false; // the line closes once everything before it is written
    };

    void handle(quint8 byte, Clock::time_point at);
    // True when the byte belonged to the save under way.
    [[nodiscard]] bool handleSave(quint8 byte);
    void storeSave();
    void command(char letter, Clock::time_point at);
    void queueAt(Clock::time_point due, const QByteArray &bytes);
    [[nodiscard]] std::vector<QByteArray> loadAnswer() const; // the count line, the numbers
    [[nodiscard]] bool matches(const std::optional<ByteMatch> &match, quint8 byte) const;

    CardState m_state;
    Faults m_faults;
    int m_delayMs = 0;
    int m_replyDelayMs = 0;
    std::array<int, 256> m_seen{}; // occurrences of each byte value since the faults were set
    int m_completedSaves = 0;
    bool m_flooding = false;

    Save m_save = Save::Idle;
    std::array<QByteArray, bloqueur::SlotCount> m_pendingNumbers;
    int m_frameIndex = 0;
    QByteArray m_frame;
    quint32 m_modeValue = 0; // saturates just past 65535: only whether it fits matters
    bool m_modeHasDigit = false;

    std::deque<Chunk> m_queue;
    Clock::time_point m_busyUntil{};
};

} // namespace cardsim
