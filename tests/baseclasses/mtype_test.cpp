// CMediaType and the media type helpers: deep copies that own their format block and pUnk, format
// buffer management, matching, and the bitmap size rule.
#include <gtest/gtest.h>

#include <cstring>

#include "baseclasses/baseclasses.h"

namespace {

// Shows the net references held through pUnk. It lives on the stack, so Release must not delete it
// at zero.
class CCountedUnknown : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override { *ppv = nullptr; return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_cRef); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_cRef); }
    int m_cRef = 0;
};

// The bytes are arbitrary and shorter than a real VIDEOINFOHEADER. They serve for copying and
// comparing and must not be read as a header.
CMediaType MakeVideo(const GUID& subtype, std::initializer_list<BYTE> format)
{
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    std::vector<BYTE> bytes(format);
    EXPECT_TRUE(mt.SetFormat(bytes.data(), ULONG(bytes.size())));
    return mt;
}

TEST(CMediaTypeTest, CopiesAreDeepAndOwnTheirReferences)
{
    CCountedUnknown unk;
    CMediaType a = MakeVideo(MEDIASUBTYPE_RGB24, {1, 2, 3});
    a.pUnk = &unk;
    // Storing the raw pointer takes no reference, so the one that a will later release is added by
    // hand: the count is 1.
    unk.AddRef();
    {
        CMediaType b(a);
        EXPECT_EQ(unk.m_cRef, 2);
        // An ASSERT, because the write through b below would change a as well if they shared a
        // block.
        ASSERT_NE(b.Format(), a.Format());
        EXPECT_TRUE(b == a);
        b.Format()[0] = 9;
        EXPECT_EQ(a.Format()[0], 1);
        EXPECT_TRUE(b != a);

        CMediaType c;
        c = b;
        EXPECT_EQ(unk.m_cRef, 3);
        const CMediaType& self = c;
        // An assignment that freed the target before copying would destroy its own source here.
        c = self;  // self-assignment keeps everything
        EXPECT_EQ(unk.m_cRef, 3);
        EXPECT_EQ(c.FormatLength(), 3u);
    }
    // The inner scope destroyed b and c, which takes the count from 3 back to 1.
    EXPECT_EQ(unk.m_cRef, 1);

    AM_MEDIA_TYPE* pCopy = CreateMediaType(&a);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(unk.m_cRef, 2);
    EXPECT_NE(pCopy->pbFormat, a.pbFormat);
    // Frees the format block, the pUnk reference and the heap structure together.
    DeleteMediaType(pCopy);
    EXPECT_EQ(unk.m_cRef, 1);
    DeleteMediaType(nullptr);

    // Empties a in place; its destructor still runs later, so the cleared pointer and length
    // matter.
    FreeMediaType(a);
    EXPECT_EQ(unk.m_cRef, 0);
    EXPECT_EQ(a.pbFormat, nullptr);
    EXPECT_EQ(a.cbFormat, 0u);
}

// A length without a block must be refused by each way of copying, leaving an empty target.
TEST(CMediaTypeTest, InconsistentSourceIsNotRead)
{
    AM_MEDIA_TYPE bad = {};
    bad.majortype = MEDIATYPE_Video;
    bad.cbFormat = 88;
    bad.pbFormat = nullptr;
    // Left uninitialised, so the null and zero expected below must have been written by the
    // failing call.
    AM_MEDIA_TYPE target;
    EXPECT_EQ(CopyMediaType(&target, &bad), E_POINTER);
    EXPECT_EQ(target.pbFormat, nullptr);
    EXPECT_EQ(target.cbFormat, 0u);
    EXPECT_EQ(CreateMediaType(&bad), nullptr);

    HRESULT hr = S_OK;
    // A constructor cannot return a failure, so it reports through hr and leaves the object
    // without a format block.
    CMediaType mt(bad, &hr);
    EXPECT_EQ(hr, E_POINTER);
    EXPECT_FALSE(mt.IsValid());
    EXPECT_EQ(mt.Format(), nullptr);
}

TEST(CMediaTypeTest, FormatBuffers)
{
    CMediaType mt;
    EXPECT_EQ(mt.AllocFormatBuffer(0), nullptr);
    BYTE* p = mt.AllocFormatBuffer(8);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "abcdefgh", 8);
    EXPECT_EQ(mt.AllocFormatBuffer(8), p);  // same length: the same block
    EXPECT_EQ(mt.FormatLength(), 8u);

    // Growing keeps the old 8 bytes; the 4 added ones have no promised content and are not
    // compared. The block may move, so p is not used after this.
    BYTE* pGrown = mt.ReallocFormatBuffer(12);
    ASSERT_NE(pGrown, nullptr);
    EXPECT_EQ(mt.FormatLength(), 12u);
    EXPECT_EQ(std::memcmp(pGrown, "abcdefgh", 8), 0);
    BYTE* pShrunk = mt.ReallocFormatBuffer(3);
    ASSERT_NE(pShrunk, nullptr);
    EXPECT_EQ(std::memcmp(pShrunk, "abc", 3), 0);

    EXPECT_FALSE(mt.SetFormat(nullptr, 4));
    // The refused SetFormat left the earlier three-byte block in place.
    EXPECT_EQ(mt.FormatLength(), 3u);
    mt.ResetFormatBuffer();
    EXPECT_EQ(mt.Format(), nullptr);
    EXPECT_EQ(mt.FormatLength(), 0u);
}

TEST(CMediaTypeTest, SampleSize)
{
    CMediaType mt;
    EXPECT_TRUE(mt.IsFixedSize());
    mt.SetSampleSize(614400);
    EXPECT_TRUE(mt.IsFixedSize());
    EXPECT_EQ(mt.GetSampleSize(), 614400u);
    // Zero stands for variable-size samples and turns the fixed-size flag off; a non-zero size
    // turns it on.
    mt.SetSampleSize(0);
    EXPECT_FALSE(mt.IsFixedSize());
    EXPECT_EQ(mt.GetSampleSize(), 0u);
    mt.SetTemporalCompression(TRUE);
    EXPECT_TRUE(mt.IsTemporalCompressed());
}

// A field that the partial type leaves as GUID_NULL matches anything. The format block is compared
// only when a format type is given.
TEST(CMediaTypeTest, MatchesPartial)
{
    const CMediaType full = MakeVideo(MEDIASUBTYPE_RGB24, {1, 2});
    CMediaType anyVideo(&MEDIATYPE_Video);
    CMediaType otherSubtype(&MEDIATYPE_Video);
    otherSubtype.SetSubtype(&MEDIASUBTYPE_RGB32);
    // The null subtype passes, so this case and the next are decided by the format bytes: {1, 2}
    // matches and {1, 3} does not.
    CMediaType sameFormat = MakeVideo(GUID_NULL, {1, 2});
    CMediaType otherFormat = MakeVideo(GUID_NULL, {1, 3});
    CMediaType audio(&MEDIATYPE_Audio);

    struct Case {
        const char* name;
        const CMediaType* partial;
        BOOL matches;
    };
    const Case cases[] = {
        {"empty partial", nullptr, TRUE},
        {"major type only", &anyVideo, TRUE},
        {"other subtype", &otherSubtype, FALSE},
        {"same format block", &sameFormat, TRUE},
        {"other format block", &otherFormat, FALSE},
        {"other major type", &audio, FALSE},
        {"itself", &full, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(full.MatchesPartial(c.partial), c.matches);
    }
    // Lacks a format type, which is enough to count as partial; a default type lacks even the
    // major type and is not valid.
    EXPECT_TRUE(anyVideo.IsPartiallySpecified());
    EXPECT_FALSE(full.IsPartiallySpecified());
    EXPECT_TRUE(full.IsValid());
    EXPECT_FALSE(CMediaType().IsValid());
}

TEST(GetBitmapSizeTest, RowsRoundUpToWholeWords)
{
    struct Case {
        LONG width;
        LONG height;
        WORD bitCount;
        DWORD size;
    };
    // 321 pixels at 24 bits are 7704 bits, rounded up to 241 words or 964 bytes, times 240 rows is
    // 231360. A negative height counts by magnitude, while a negative width, a zero dimension or
    // an overflow gives 0.
    const Case cases[] = {
        {640, 480, 16, 614400},     {640, -480, 32, 1228800}, {640, 480, 24, 921600},
        {321, 240, 24, 231360},     {322, 240, 16, 154560},   {1, 1, 24, 4},
        {0, 480, 32, 0},            {-4, 4, 32, 0},           {640, 0, 32, 0},
        {0x7FFFFFFF, 0x7FFFFFFF, 32, 0},  // beyond 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bitCount);
        BITMAPINFOHEADER bih = {};
        bih.biSize = sizeof(bih);
        bih.biWidth = c.width;
        bih.biHeight = c.height;
        bih.biBitCount = c.bitCount;
        EXPECT_EQ(GetBitmapSize(&bih), c.size);
    }
    EXPECT_EQ(GetBitmapSize(nullptr), 0u);
}

} // namespace
