#include "vorn/cmanager.h"

#include <cstdio>
#include <cstring>

#include "vorn/failreport.h"

CManager::CManager(const char* strDir) : m_bPrefixDir(0) {
    dir[0] = 0;
    SetDir(strDir);
}

void CManager::SetDir(const char* strDir) {
    // These checks guard the copy into dir, so they stay in the release build as well.
    if (strDir == nullptr) FailReportHere("%s", "Failed dir!=NULL");
    size_t len = std::strlen(strDir);
    if (len >= sizeof(dir)) FailReportHere("%s", "Failed len<sizeof(dir)");
    std::memcpy(dir, strDir, len + 1);
    if (len > 0 && dir[len - 1] != '\\') {
        if (len + 1 >= sizeof(dir)) FailReportHere("%s", "Failed len+1<sizeof(dir)");
        dir[len] = '\\';
        ++len;
    }
    dir[len] = 0;
}

int32_t CManager::JoinPath(char* buffer, uint32_t size, const char* name) const {
    if (size == 0) return -1;
    buffer[size - 1] = 0;
    // snprintf writes at most size - 1 characters and the terminator, so a cut text keeps
    // its first size - 1 characters; a cut is reported as a negative result.
    int n = std::snprintf(buffer, size, "%s%s", dir, name);
    if (n < 0 || static_cast<uint32_t>(n) >= size) return -1;
    return n;
}

const char* CManager::GetPath(char* buffer, uint32_t size, const char* name) const {
    if (!m_bPrefixDir) return name;
    JoinPath(buffer, size, name);
    return buffer;
}
