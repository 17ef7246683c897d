/*
 * Labels, ends or queries script threads by name. Kill and is_working do their work in Run under
 * the base step, while run mode replaces the step so that the current thread carries this command
 * as its owner while its children are in progress.
 */
#include "game/scenario/commands/thread_cmd.h"

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "game/scenario/scenario_manager.h"

void cThreadCmd::LoadItem(const cXmlNode& item)
{
    const std::string mode = GetXmlAttribute(&item, "name");
    if (mode == "run")
        m_mode = kRun;
    else if (mode == "kill")
        m_mode = kKill;
    else if (mode == "is_working")
        m_mode = kIsWorking;
    // Set by every item, so a later item without "arg" clears a name given earlier.
    m_threadName = GetXmlAttribute(&item, "arg");
}

bool cThreadCmd::Load(const cXmlNode& node)
{
    const bool loaded = cCommand::Load(node);
    // Run mode may go without a name, so it is not warned about.
    if (m_mode != kRun && m_threadName.empty())
        ENGINE_LOG(LOG_WARNING, "%s: <thread> %s names no thread", DescribeOrigin().c_str(),
                   m_mode == kKill ? "kill" : "is_working");
    return loaded;
}

bool cThreadCmd::IsNamedThreadRunning() const
{
    cScenarioManager* manager = GetManager();
    return manager != nullptr && manager->IsThreadRunning(m_threadName);
}

void cThreadCmd::Run()
{
    if (m_mode == kKill) {
        cScenarioManager* manager = GetManager();
        if (manager != nullptr && !m_threadName.empty())
            manager->KillThreads(m_threadName);
    } else if (m_mode == kIsWorking) {
        m_ownResult = IsNamedThreadRunning() ? "true" : "false";
    }
}

int cThreadCmd::Step(cCommand*& out)
{
    if (m_mode != kRun)
        return cCommand::Step(out);
    // Checked before the thread is touched, so a skipped command does not take over ownership.
    if (m_blocked && !m_processing)
        return kStepSkip;
    cScenarioManager* manager = GetManager();
    cScriptThread* thread = manager != nullptr ? manager->GetCurrentThread() : nullptr;
    // Set before the children are stepped, so the thread already has its owner while they run.
    if (thread != nullptr)
        thread->SetOwner(this);
    out = this;
    const int code = StepChildren(out);
    // On wait or done the owner stays in place.
    if (code == kStepWait || code == kStepDone)
        return code;
    // A nested command of this kind may have made itself the owner during the step; clearing
    // without this test would wipe out its claim.
    if (thread != nullptr && thread->GetOwner() == this)
        thread->SetOwner(nullptr);
    return kStepSkip;
}

void cThreadCmd::CollectActions(cScriptAction& record)
{
    // Asks the manager at walk time instead of using the result of the last Run, which may be out
    // of date or not set yet.
    if (m_mode == kIsWorking)
        CollectMatchingActions(record, IsNamedThreadRunning() ? "true" : "false");
    else
        cCommand::CollectActions(record);
}
