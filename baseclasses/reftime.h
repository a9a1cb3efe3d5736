// CRefTime: a stream time in 100-nanosecond units with millisecond helpers.
#pragma once

#include "platform/win32.h"

const LONGLONG MILLISECONDS_TO_100NS = 10000;

class CRefTime {
public:
    REFERENCE_TIME m_time = 0;

    CRefTime() = default;
    // The argument's type picks the unit: LONG 5 is milliseconds and stores 50000, REFERENCE_TIME
    // 5 stores 5. The LONGLONG factor makes the product 64-bit.
    CRefTime(LONG msecs) : m_time(msecs * MILLISECONDS_TO_100NS) {}
    CRefTime(REFERENCE_TIME rt) : m_time(rt) {}

    operator REFERENCE_TIME() const { return m_time; }
    CRefTime& operator=(REFERENCE_TIME rt) { m_time = rt; return *this; }
    CRefTime& operator+=(REFERENCE_TIME rt) { m_time += rt; return *this; }
    CRefTime& operator-=(REFERENCE_TIME rt) { m_time -= rt; return *this; }

    // Truncates toward zero, so 19999 units give 1; the quotient must fit a LONG, about 24 days.
    LONG Millisecs() const { return LONG(m_time / MILLISECONDS_TO_100NS); }
    LONGLONG GetUnits() const { return m_time; }
};
