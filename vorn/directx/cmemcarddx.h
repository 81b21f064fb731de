// Save games in files "Saves\<name>.sav" under the current directory. The game derives
// from CMemCardDX and supplies AskUser, through which the player answers questions.
//
// A name is refused when it holds "\" or "/" (it would leave "Saves") or when its path
// does not fit 255 characters (cut, it would name another save): the selection is then
// empty, and loading and writing fail with their messages, touching no file.
#pragma once

#include <cstdint>

#include "vorn/cgamesave.h"
#include "vorn/extarray.h"

class CMemCardDX : public CGameSave {
public:
    CMemCardDX(uint32_t nSize, void** ppData);
    ~CMemCardDX() override;

    char** ListSaves() override;
    void SelectSave(const char* strName) override;
    bool SaveExists(const char* strName) override;
    // A load takes effect only when the file holds a whole block with a right checksum;
    // otherwise the block stays as it was and the player is told.
    bool LoadSave() override;
    // Replaces the save whole or not at all, after asking before an overwrite; creates
    // "Saves" when needed.
    bool WriteSave() override;
    void SetSkipUnchanged(uint8_t bSkip) override;
    uint8_t GetSkipUnchanged() override;

    // Shows the text under the title with one button (strButton2 null) or two. Returns 0
    // while the player has not answered, else the button chosen, from 1. It is called
    // again until it answers, so each call must let the game run a frame.
    virtual uint32_t AskUser(const char* strTitle, const char* strText, const char* strButton1,
                             const char* strButton2) = 0;

    // The names of the last listing, each followed by a zero byte.
    CExtArray<char>* m_pNames;
    // Pointers into m_pNames, ended by null; null before the first listing.
    char** m_ppList;
    uint8_t m_bSelectionChanged;
    // The selected file; empty when the selected name was refused.
    char m_strFile[256];
    uint8_t m_bSkipUnchanged;

private:
    // Asks until the player answers, or until the application quits (0).
    uint32_t Ask(const char* strText, const char* strButton1, const char* strButton2);
    bool SaveFailed();
};
