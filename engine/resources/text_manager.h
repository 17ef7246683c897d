#pragma once
// Every text the player reads, looked up by key in the localised tables loaded at
// start-up from the "xml" documents game_config names. Loading runs on the main thread;
// afterwards the tables are read-only and may be read from any thread.

#include <string>

#include "engine/core/singletone_base.h"
#include "engine/resources/text_table.h"

class cResourceHandle;
class cXmlNode;

class TextManager : public cSingleton<TextManager> {
public:
    // Registers the resource type "text_resource" (no alias).
    TextManager();
    ~TextManager() override;

    // Merges the texts of one "xml" document: "common" first, then each platform of the
    // comma- or blank-separated list in order, each phrase replacing an earlier one.
    // False when the handle is empty or the root has no "group" child. Elements that are
    // neither groups nor phrases where those belong are skipped and counted in one warning.
    bool Load(cResourceHandle& handle, const std::string& platforms);
    // The same for a document's root element.
    bool LoadDocument(const cXmlNode& root, const std::string& platforms);

    // "X/Y/Z" is chapter X, section Y, phrase Z; "Y/Z" and "Z" use chapter (and section)
    // "default"; "\" separates like "/"; more parts stay in the chapter name. The reference
    // stays valid until the tables are loaded again; a missing key gives an empty text.
    const std::wstring& GetText(const std::string& key) const;
    // The text, or a shared empty text when any level is missing.
    const std::wstring& FindPhrase(const std::string& chapter, const std::string& section,
                                   const std::string& phrase) const;

    const TextTable& GetTable() const { return m_table; }

private:
    void LoadGroupList(const cXmlNode& group);
    void LoadChapter(const cXmlNode& chapter, const std::string& name);
    void ReadPhrases(const cXmlNode& element, tPhraseMap& section);

    TextTable m_table;
    int m_skipped = 0;
};

inline TextManager* GetTextManager() { return TextManager::GetInstance(); }
