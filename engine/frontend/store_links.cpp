/*
 * Joins the link base, the short name and a suffix into addresses kept in a map by kind, and ties
 * form buttons to them. A click on "more_games" goes through OnMoreGamesClick to cMoreGames::Open,
 * which reports its token and then has cStoreLinks look up the address and pass it to OpenUrl. A
 * "newsletter" click ends with the report.
 */
#include "engine/frontend/store_links.h"

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/objects/game_object.h"
#include "engine/profiles/reporting_api.h"

const char* GetStoreLinkBase()
{
    return CURIO_STORE_LINK_BASE;
}

const std::string& GetShortName()
{
    // The lambda runs on the first call only, and the static keeps the result, so the returned
    // reference stays good for later callers.
    static const std::string name = [] {
        std::string value;
        GetSettings()->GetValue("short_name", value);
        return value;
    }();
    return name;
}

bool OpenUrl(const std::string& link)
{
    return OpenInShell(link);
}

cStoreLinks::cStoreLinks()
{
    BuildLinks(GetShortName());
}

void cStoreLinks::BuildLinks(const std::string& shortName)
{
    const std::string base = GetStoreLinkBase();
    m_links.clear();
    // Nothing is put between the parts: with the short name "abc" the base is followed directly by
    // "abc-Rate".
    m_links[kRate] = base + shortName + "-Rate";
    m_links[kMoreGames] = base + shortName + "-More";
}

void cStoreLinks::Open(int32_t kind)
{
    const auto it = m_links.find(kind);
    if (it == m_links.end()) {
        ENGINE_LOG(LOG_WARNING, "No store link of kind %d", kind);
        return;
    }
    OpenUrl(it->second);
}

std::string cStoreLinks::GetLink(int32_t kind) const
{
    const auto it = m_links.find(kind);
    return it != m_links.end() ? it->second : std::string();
}

cMoreGames::cMoreGames()
{
    SingletoneBase::DestroyLast(this);
}

void cMoreGames::Open()
{
    GetReportingAPI()->ReportToken(kTokenMoreGames);
    GetStoreLinks()->Open(cStoreLinks::kMoreGames);
}

void cMoreGames::BindButtons(cGameObject* form)
{
    if (form == nullptr)
        return;
    BindNewsletterButton(form);
    form->SetChildEventHandler("more_games", "on_click", MakeCallback(this, &cMoreGames::OnMoreGamesClick));
}

void cMoreGames::BindNewsletterButton(cGameObject* form)
{
    if (form != nullptr)
        form->SetChildEventHandler("newsletter", "on_click", MakeCallback(this, &cMoreGames::OnNewsletterClick));
}

void cMoreGames::OnMoreGamesClick(cGameObject*)
{
    Open();
}

void cMoreGames::OnNewsletterClick(cGameObject*)
{
    GetReportingAPI()->ReportToken(kTokenNewsletter);
}
