// Automation strings and variants, as the filter mapper's property bags hand them to clients.
// A BSTR is one allocation: a 32-bit byte length, the characters, a terminating zero; the
// pointer given out addresses the characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/linux/runtime.h"

// The platform's VARIANT: a type tag, three reserved words, then a union as large as two
// pointers, so 16 bytes on 32-bit x86 and 24 on x86-64.
static_assert(sizeof(VARIANT) == (sizeof(void*) == 8 ? 24 : 16), "VARIANT size");
static_assert(offsetof(VARIANT, bstrVal) == 8, "VARIANT data offset");

namespace {

constexpr size_t kPrefix = sizeof(uint64_t);  // keeps the characters 8-byte aligned

}  // namespace

ZOR_API BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    const uint64_t bytes = uint64_t(ui) * sizeof(OLECHAR);
    if (bytes > 0xFFFFFFFFu - sizeof(OLECHAR))
        return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(kPrefix + size_t(bytes) + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const uint32_t len = uint32_t(bytes);
    std::memcpy(block + kPrefix - sizeof(uint32_t), &len, sizeof len);
    auto* chars = reinterpret_cast<OLECHAR*>(block + kPrefix);
    if (strIn)
        std::memcpy(chars, strIn, size_t(bytes));
    else
        std::memset(chars, 0, size_t(bytes));
    chars[ui] = 0;
    return chars;
}

ZOR_API BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz)
        return nullptr;
    return SysAllocStringLen(psz, UINT(std::wcslen(psz)));
}

ZOR_API void SysFreeString(BSTR bstrString) {
    if (bstrString)
        std::free(reinterpret_cast<uint8_t*>(bstrString) - kPrefix);
}

ZOR_API UINT SysStringLen(BSTR pbstr) {
    if (!pbstr)
        return 0;
    uint32_t len;
    std::memcpy(&len, reinterpret_cast<uint8_t*>(pbstr) - sizeof(uint32_t), sizeof len);
    return len / sizeof(OLECHAR);
}

ZOR_API void VariantInit(VARIANTARG* pvarg) {
    if (pvarg) {
        std::memset(pvarg, 0, sizeof *pvarg);
        pvarg->vt = VT_EMPTY;
    }
}

ZOR_API HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg)
        return E_INVALIDARG;
    if (pvarg->vt == VT_BSTR)
        SysFreeString(pvarg->bstrVal);
    else if (pvarg->vt == VT_UNKNOWN && pvarg->punkVal)
        pvarg->punkVal->Release();
    std::memset(pvarg, 0, sizeof *pvarg);
    pvarg->vt = VT_EMPTY;
    return S_OK;
}
