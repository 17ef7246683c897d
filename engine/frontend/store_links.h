#pragma once
// The front end's links out of the game: the store pages by kind (the maker's catalogue of more
// games, the rating page), built once from the build's link base, the application's short name
// and a suffix; the "more_games" and "newsletter" buttons of a form; and any link a caller
// already has. Every link opens in the browser through OpenInShell, which takes only http,
// https and mailto links and hands the link over as one argument. Main thread only.

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/singletone_base.h"

class cGameObject;

// The link shortener's address prefix (the build setting CURIO_STORE_LINK_BASE), ending in "/".
const char* GetStoreLinkBase();
// The setting "short_name" as it was on the first call; later changes are not seen.
const std::string& GetShortName();
// Opens the link in the browser; false when it is refused or the opener does not start.
bool OpenUrl(const std::string& link);

class cStoreLinks : public cSingleton<cStoreLinks> {
public:
    static constexpr int32_t kMoreGames = 0;
    static constexpr int32_t kRate = 2;

    // The links of GetShortName.
    cStoreLinks();

    // Kind 0: base + short name + "-More"; kind 2: base + short name + "-Rate", joined as they
    // are. Replaces the links built before.
    void BuildLinks(const std::string& shortName);
    // Opens the link of the kind (OpenUrl); an unknown kind is logged and opens nothing.
    void Open(int32_t kind);
    // Empty for an unknown kind.
    std::string GetLink(int32_t kind) const;

private:
    std::map<int32_t, std::string> m_links;
};

inline cStoreLinks* GetStoreLinks() { return cStoreLinks::GetInstance(); }

// The catalogue and newsletter buttons. Destroyed after every other service, so the buttons'
// handlers never outlive it.
class cMoreGames : public cSingleton<cMoreGames> {
public:
    static constexpr int32_t kTokenMoreGames = 3;
    static constexpr int32_t kTokenNewsletter = 4;

    cMoreGames();

    // Reports token 3, then opens store link 0.
    void Open();
    // Binds "on_click" of the form's descendants "newsletter" (token 4 only) and "more_games"
    // (Open); a missing one is skipped. Nothing for null.
    void BindButtons(cGameObject* form);
    // Binds only "newsletter"; nothing for null.
    void BindNewsletterButton(cGameObject* form);

private:
    void OnMoreGamesClick(cGameObject* sender);
    void OnNewsletterClick(cGameObject* sender);
};

inline cMoreGames* GetMoreGames() { return cMoreGames::GetInstance(); }
