// Reading back what registration wrote, through the platform's registry functions.
#pragma once

#include <optional>
#include <string>

#include "platform/win32.h"

struct RegString {
    DWORD type;
    std::string data;
};

// The value szValue (null: the default value) of HKCR\szKey; nothing when key or value is missing.
std::optional<RegString> ReadClassesValue(const char* szKey, const char* szValue);

bool ClassesKeyExists(const char* szKey);

// Creates HKCR\szKey (with its parents) and sets its default value.
bool CreateClassesKey(const char* szKey, const char* szDefault);
