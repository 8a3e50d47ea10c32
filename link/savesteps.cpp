/*
 * Writes a save out as a list of steps, without sending or waiting itself. The helpers only
 * append, so the order of the calls in saveSteps is the order of the dialogue. The pauses come
 * from the Timing passed in, and the same request and timing give the same list.
 */
#include "savesteps.h"

#include "cardcommand.h"
#include "frames.h"

namespace bloqueur {

namespace {

void send(QList<SaveStep> &steps, char byte, Timing::Ms pause)
{
    steps.append({SaveStep::Kind::Send, byte, pause});
}

void send(QList<SaveStep> &steps, CardCommand command, Timing::Ms pause)
{
    send(steps, byteOf(command), pause);
}

void awaitEcho(QList<SaveStep> &steps, CardCommand command)
{
    steps.append({SaveStep::Kind::AwaitEcho, byteOf(command), Timing::Ms(0)});
}

// The echoed letters after the numbers: the letter, its pause, its echo.
void sendCommand(QList<SaveStep> &steps, CardCommand command, const Timing &t)
{
    send(steps, command, t.afterCommand);
    awaitEcho(steps, command);
}

void pause(QList<SaveStep> &steps, Timing::Ms ms)
{
    steps.append({SaveStep::Kind::Pause, 0, ms});
}

} // namespace

QList<SaveStep> saveSteps(const SaveRequest &request, const Timing &t)
{
    QList<SaveStep> steps;
    // No pause here: the wait for the echo is what holds back the first frame.
    send(steps, CardCommand::StartSave, Timing::Ms(0));
    awaitEcho(steps, CardCommand::StartSave);

    for (const QString &number : request.numbers) {
        send(steps, CardCommand::OpenNumber, t.afterFrameOpen);
        for (char byte : wireNumber(number))
            send(steps, byte, t.afterDataByte);
        // No echo is awaited after a frame, so this pause alone separates it from the next.
        send(steps, CardCommand::CloseNumber, t.afterCommand);
    }

    sendCommand(steps, CardCommand::EndNumbers, t);
    pause(steps, t.afterEcho);

    sendCommand(steps, CardCommand::OpenModeWord, t);
    pause(steps, t.afterEcho);
    for (char digit : modeText(request.modeWord))
        send(steps, digit, t.afterDataByte);

    sendCommand(steps, CardCommand::CloseModeWord, t);
    pause(steps, t.afterEcho);

    // Nothing follows this echo, so it needs no afterEcho pause.
    if (request.resetCounter)
        sendCommand(steps, CardCommand::ResetCounter, t);
    return steps;
}

int sentBytes(const QList<SaveStep> &steps)
{
    int bytes = 0;
    // The byte in an AwaitEcho step is one the card returns, so it is not counted.
    for (const SaveStep &step : steps)
        bytes += step.kind == SaveStep::Kind::Send ? 1 : 0;
    return bytes;
}

} // namespace bloqueur
