// Record sizes and offsets are asserted at compile time by the include itself; here the parts
// that need a value at run time: the two views of REGFILTER2 and records read at fixed offsets.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32.h"

namespace {

TEST(HeadersLayout, Regfilter2VersionsShareThePinList) {
    static REGFILTERPINS pins[2] = {};
    REGFILTER2 rf2 = {};
    rf2.dwVersion = 1;
    rf2.dwMerit = MERIT_NORMAL + 1;
    rf2.cPins = 2;
    rf2.rgPins = pins;
    EXPECT_EQ(rf2.cPins2, 2u);
    EXPECT_EQ((const void*)rf2.rgPins2, (const void*)pins);
}

TEST(HeadersLayout, BitmapHeaderSitsWhereFormatReadersLookForIt) {
    static const struct { size_t offset; size_t blockSize; } kBlocks[] = {
        {offsetof(VIDEOINFOHEADER, bmiHeader), sizeof(VIDEOINFOHEADER)},
        {offsetof(VIDEOINFOHEADER2, bmiHeader), sizeof(VIDEOINFOHEADER2)},
    };
    static const size_t kExpected[] = {48, 72};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kBlocks[i].offset, kExpected[i]);
        // The header runs to the end of the block: nothing trails it that a 40-byte copy misses.
        EXPECT_EQ(kBlocks[i].offset + sizeof(BITMAPINFOHEADER), kBlocks[i].blockSize);
    }
    // The MPEG blocks lead with the video headers, so the bitmap header keeps its offset.
    MPEG2VIDEOINFO m2 = {};
    m2.hdr.bmiHeader.biWidth = 321;
    LONG width;
    std::memcpy(&width, reinterpret_cast<const BYTE*>(&m2) + 72 + 4, sizeof width);
    EXPECT_EQ(width, 321);
}

}  // namespace

namespace {

// The vtable slot a virtual method occupies. GCC and Clang (the Itanium C++ ABI, which both
// toolchains here use for both targets) keep a pointer to a virtual member function as one plus its
// byte offset in the vtable.
template <class M>
long Slot(M pmf) {
    static_assert(sizeof(M) == 2 * sizeof(ptrdiff_t), "a member function pointer is two words");
    ptrdiff_t words[2];
    std::memcpy(words, &pmf, sizeof words);
    return long((words[0] - 1) / ptrdiff_t(sizeof(void*)));
}

struct SlotCase {
    const char* name;
    long slot;
    long expected;
};

#define S(iface, method, expected) {#iface "::" #method, Slot(&iface::method), expected}
// Peers built against the system headers call these interfaces by slot: the order is part of the
// binary interface.
const SlotCase kSlots[] = {
    S(IMediaSeeking, GetCapabilities, 3), S(IMediaSeeking, CheckCapabilities, 4),
    S(IMediaSeeking, IsFormatSupported, 5), S(IMediaSeeking, QueryPreferredFormat, 6),
    S(IMediaSeeking, GetTimeFormat, 7), S(IMediaSeeking, IsUsingTimeFormat, 8),
    S(IMediaSeeking, SetTimeFormat, 9), S(IMediaSeeking, GetDuration, 10),
    S(IMediaSeeking, GetStopPosition, 11), S(IMediaSeeking, GetCurrentPosition, 12),
    S(IMediaSeeking, ConvertTimeFormat, 13), S(IMediaSeeking, SetPositions, 14),
    S(IMediaSeeking, GetPositions, 15), S(IMediaSeeking, GetAvailable, 16), S(IMediaSeeking, SetRate, 17),
    S(IMediaSeeking, GetRate, 18), S(IMediaSeeking, GetPreroll, 19),
    S(IDispatch, GetTypeInfoCount, 3), S(IDispatch, GetTypeInfo, 4), S(IDispatch, GetIDsOfNames, 5),
    S(IDispatch, Invoke, 6),
    S(IMediaPosition, get_Duration, 7), S(IMediaPosition, put_CurrentPosition, 8),
    S(IMediaPosition, get_CurrentPosition, 9), S(IMediaPosition, get_StopTime, 10),
    S(IMediaPosition, put_StopTime, 11), S(IMediaPosition, get_PrerollTime, 12),
    S(IMediaPosition, put_PrerollTime, 13), S(IMediaPosition, put_Rate, 14), S(IMediaPosition, get_Rate, 15),
    S(IMediaPosition, CanSeekForward, 16), S(IMediaPosition, CanSeekBackward, 17),
};
#undef S

TEST(HeadersLayout, SeekingAndPositionMethodsSitInThePlatformSlots) {
    for (const SlotCase& c : kSlots) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.slot, c.expected);
    }
}

}  // namespace
