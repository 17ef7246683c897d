/*
 * Picks a click's action by comparing the object's name, then passes it to the front-end host or
 * the reporting service. The rating action finishes later, when the prompt's completion calls back
 * into the button.
 */
#include "engine/objects/game_api_button.h"

#include "engine/core/property_set.h"
#include "engine/objects/front_end_host.h"
#include "engine/profiles/rating_manager.h"
#include "engine/profiles/reporting_api.h"
#include "engine/resources/text_manager.h"

namespace {

constexpr int32_t kCatalogueLink = 0;
constexpr int32_t kTokenMoreGames = 3;
constexpr int32_t kTokenInvite = 20;

} // namespace

cGameApiButton::cGameApiButton(const std::string& name, cGameObject* parent)
    : cGameButton(name, parent)
{
}

cGameApiButton::~cGameApiButton() = default;

const char* cGameApiButton::GetType() const
{
    return "api_button";
}

void cGameApiButton::OnClick()
{
    if (m_name == "more_games") {
        GetFrontEndHost().OpenStoreLink(kCatalogueLink);
        if (cGameObject* mark = FindChild("mark"))
            mark->SetVisible(false);
        GetReportingAPI()->ReportToken(kTokenMoreGames);
    } else if (m_name == "rate") {
        // The result is not used: when no prompt is shown, no completion arrives and the button
        // stays as it is.
        GetFrontEndHost().ShowRatingPrompt(-1, MakeCallback(this, &cGameApiButton::OnRatingComplete));
    } else if (m_name == "invite_friend") {
        if (!GetTextManager()->GetText(GetPropertyValue(m_properties, "text_id")).empty())
            GetReportingAPI()->ReportToken(kTokenInvite);
    }
}

void cGameApiButton::OnRatingComplete(int32_t)
{
    // A prompt closed without a rating keeps the button on screen for another try.
    SetVisible(!GetRatingManager()->IsRated());
}
