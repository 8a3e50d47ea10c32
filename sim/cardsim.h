#pragma once

#include "cardmodel.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// A stand-in for the call-blocking card on the master side of a pseudo-terminal: the card's
// model (cardmodel.h) behind the line that a program opens as its serial port. Every line
// it sends ends with a carriage return alone.
namespace cardsim {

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
