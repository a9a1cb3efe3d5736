#include "core/subtypes.h"

const char* SubtypeName(const SubtypeId& id) {
    static const struct {
        const SubtypeId* pId;
        const char* pszName;
    } kNames[] = {
        {&kSubtypeYuy2, "YUY2"},     {&kSubtypeRgb24, "RGB24"},   {&kSubtypeRgb32, "RGB32"},
        {&kSubtypeArgb32, "ARGB32"}, {&kSubtypeRgb555, "RGB555"}, {&kSubtypeRgb565, "RGB565"},
    };
    for (const auto& n : kNames) {
        if (*n.pId == id)
            return n.pszName;
    }
    return nullptr;
}
