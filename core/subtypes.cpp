/*
 * Looks a subtype identifier up in one fixed table that supplies both its name and its pixel size,
 * so the two queries agree on which subtypes are known.
 */
#include "core/subtypes.h"

namespace {

struct SubtypeInfo {
    const SubtypeId* pId;
    const char* pszName;
    uint32_t cbPixel;
};

const SubtypeInfo* FindSubtype(const SubtypeId& id) {
    static const SubtypeInfo kSubtypes[] = {
        {&kSubtypeYuy2, "YUY2", 2},     {&kSubtypeRgb24, "RGB24", 3},   {&kSubtypeRgb32, "RGB32", 4},
        {&kSubtypeArgb32, "ARGB32", 4}, {&kSubtypeRgb555, "RGB555", 2}, {&kSubtypeRgb565, "RGB565", 2},
    };
    for (const auto& s : kSubtypes) {
        if (*s.pId == id)
            return &s;
    }
    return nullptr;
}

}  // namespace

const char* SubtypeName(const SubtypeId& id) {
    const SubtypeInfo* p = FindSubtype(id);
    return p ? p->pszName : nullptr;
}

// An identifier outside the table gives 0, a size no entry has.
uint32_t SubtypeBytesPerPixel(const SubtypeId& id) {
    const SubtypeInfo* p = FindSubtype(id);
    return p ? p->cbPixel : 0;
}
