#pragma once

#include <QString>
#include <stdexcept>

namespace bloqueur {

// An error of the serial component (open, write, a lost device). Its text is the one
// the user sees.
class ComError : public std::runtime_error
{
public:
    explicit ComError(const QString &text) : std::runtime_error(text.toStdString()) {}
    [[nodiscard]] QString text() const { return QString::fromStdString(what()); }
};

// A card reply that is not a decimal integer where one is needed.
class ConversionError : public std::runtime_error
{
public:
    explicit ConversionError(const QString &text) : std::runtime_error(text.toStdString()) {}
    [[nodiscard]] QString text() const { return QString::fromStdString(what()); }
};

} // namespace bloqueur
