#pragma once
// "special": the script's multi-purpose command. The "name" of its "item" child chooses the
// sub-keyword, the item's other attributes in document order are its arguments (the last item
// wins). It plays movies in the movie form, writes texts and properties, selects and takes
// objects, drops or locks the item in hand, counts in variables, opens and closes pop-up forms,
// raises arrow events, counts repeated clicks, tests hover and the held item, calls handlers
// and ends the location's other threads. Most sub-keywords act in Poll and answer 2, so that
// their children do not run. Main thread only.

#include <string>
#include <utility>
#include <vector>

#include "engine/core/callback.h"
#include "game/scenario/command.h"

class cGameObject;

class cSpecialCmd : public cCommand {
public:
    // Clears the own result.
    void Run() override;
    // The sub-keyword's action and answer (see the .cpp); 2 for an unknown one.
    int Poll() override;
    // The sub-keyword and the arguments; "click" restarts its count.
    void LoadItem(const cXmlNode& item) override;
    // Warns about an unknown sub-keyword and a "call" without handler name.
    bool Load(const cXmlNode& node) override;
    // "mouse_over" finds its target; "run_form" and "stop_form" make the pop-up of their form
    // unless one is listed (never for "movie_form", the list's movie form).
    void OnAttach() override;
    void OnDetach() override;
    // "call": the handler steps on the running thread as a subroutine. One that ends at once
    // gives its answer and the children do not run; one that waits leaves this command waiting
    // (fresh threads skip its chain) until the handler has ended, then the children run.
    // Without a handler, the command's own step. Other sub-keywords: the base step.
    int Step(cCommand*& out) override;
    // "run_form": false while the form is open; "play_movie": false while its movie plays.
    bool CanContinue() override;
    const char* GetKeyword() const override { return "special"; }
    // "mouse_check" walks the children its answer lets run; "take" with an object lists a kind-7
    // record and walks the children under it; "call" walks the handler.
    void CollectActions(cScriptAction& record) override;

    const std::string& GetName() const { return m_name; }
    // The value of the argument at that place (0 the first); empty past the last.
    const std::string& GetArgument(size_t index) const;

private:
    // Seconds on the clock "click" counts by.
    double Now();
    int PollPlayMovie();
    int PollClick();
    int PollMouseOver();
    // "true" when the item in hand is the first argument, else "false".
    std::string HeldItemResult() const;

    std::string m_name;
    std::vector<std::pair<std::string, std::string>> m_arguments;
    // Weak: the scene deletes objects between frames.
    cObjectRef<cGameObject> m_hoverTarget;
    float m_interval = 0.0f;
    double m_lastClick = 0.0;
    int m_count = 0;
    int m_required = 1;
    bool m_hovering = false;
};
