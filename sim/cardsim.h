#pragma once

#include "cardfacts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// A stand-in for the call-blocking card on the master side of a pseudo-terminal.
// Every line it sends ends with a carriage return alone.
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

struct Options {
    CardState initial;
    Faults faults;
    int delayMs = 0;      // before every echo
    int replyDelayMs = 0; // between an echo and the answer that follows it ("?", "U", "Y")
    QString linkPath;     // made a symbolic link to the slave side when set
    QString tracePath;    // every byte received, one line each, "<microseconds> <hex> <read>"
};

struct TraceEntry {
    std::int64_t us = 0; // CLOCK_MONOTONIC, microseconds, when its read() returned
    quint8 byte = 0;
    // Which read() delivered the byte, counted from 1: bytes of one read share it and its
    // stamp, so their own spacing is unknown.
    int read = 0;
};

class CardSimulator
{
public:
    explicit CardSimulator(Options options = {});
    ~CardSimulator(); // stops, removes the link

    CardSimulator(const CardSimulator &) = delete;
    CardSimulator &operator=(const CardSimulator &) = delete;

    // Opens a pty and starts answering on a thread of its own. Throws std::runtime_error.
    void start();
    void stop();
    // After a hang-up: a fresh pty, the link moved to it, state kept, faults cleared.
    void restart();

    [[nodiscard]] QString slavePath() const;
    // The link path when one was asked for, else the slave path.
    [[nodiscard]] QString devicePath() const;

    [[nodiscard]] CardState state() const;
    void setState(const CardState &state);
    void setFaults(const Faults &faults);
    void setDelays(int delayMs, int replyDelayMs);

    [[nodiscard]] std::vector<TraceEntry> trace() const;
    [[nodiscard]] QByteArray receivedBytes() const; // the trace's bytes alone
    void clearTrace();
    [[nodiscard]] int completedSaves() const;
    [[nodiscard]] bool hungUp() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace cardsim
