#pragma once

#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// abort() rather than an exception: libFuzzer keeps the input, the replay test fails.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: broken invariant: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// Reads fixed-size fields from the input; past its end every byte reads 0, so any input
// length is a valid case.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    [[nodiscard]] bool atEnd() const { return m_pos >= m_size; }
    quint8 byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    qint32 int32()
    {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value |= quint32(byte()) << (8 * i);
        return static_cast<qint32>(value);
    }
    [[nodiscard]] const char *restData() const
    {
        return reinterpret_cast<const char *>(m_data) + (m_pos < m_size ? m_pos : m_size);
    }
    [[nodiscard]] qsizetype restSize() const
    {
        return m_pos < m_size ? static_cast<qsizetype>(m_size - m_pos) : 0;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A negative value counts by its lowest bit alone; only the low 16 bits of a non-negative
// value count.
inline quint16 expectedModeWord(qint32 value)
{
    return value >= 0 ? static_cast<quint16>(value & 0xFFFF) : static_cast<quint16>(value & 1);
}
