#include "engine/profiles/reporting_api.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml.h"
#include "engine/profiles/profile_host.h"
#include "engine/profiles/profile_manager.h"
#include "engine/resources/resource.h"
#include "engine/resources/resource_manager.h"
#include "engine/resources/xml_resource.h"

namespace {

constexpr int32_t kDefaultTokenId = 26;

std::string FormatMinutes(int32_t minutes)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%i", minutes);
    return buffer;
}

void ReplaceFirst(std::string& text, const std::string& pattern, const std::string& replacement)
{
    const size_t at = text.find(pattern);
    if (at != std::string::npos)
        text.replace(at, pattern.size(), replacement);
}

} // namespace

int32_t ParseEventValueType(const std::string& text)
{
    if (text == "generic")
        return 0;
    if (text == "timed_single")
        return 2;
    if (text == "timed_sequence")
        return 3;
    return 1;
}

// ---- ReportingAPI ----------------------------------------------------------------------------

ReportingAPI::ReportingAPI()
{
    GetProfileManager()->RegisterListener(kListenerKind, this, true, false, 0);
    LoadEvents();
}

ReportingAPI::~ReportingAPI() = default;

void ReportingAPI::LoadEvents()
{
    if (cResourceManager::GetInstance() == nullptr)
        return;
    cResourceHandle handle;
    handle.AssignXml("flury_events");
    if (!handle)
        return;
    ReadEvents(static_cast<cXmlResource*>(handle.Get())->GetDocument().m_root);
    ReleaseResourceHandle(&handle);
}

void ReportingAPI::ReadEvents(const cXmlNode& documentElement)
{
    for (const cXmlNode* event = documentElement.m_firstChild; event != nullptr; event = event->m_next) {
        const int32_t eventId = std::atoi(GetXmlAttribute(event, "id", "0").c_str());
        cEventDefinition definition;
        definition.m_name = GetXmlAttribute(event, "name");
        definition.m_timed = StringToBool(GetXmlAttribute(event, "timed"));
        for (const cXmlNode* node = event->m_firstChild; node != nullptr; node = node->m_next) {
            cEventParameter parameter;
            parameter.m_name = GetXmlAttribute(node, "name");
            const cXmlNode* type = node->FindAttribute("value_type");
            parameter.m_valueType = type != nullptr ? ParseEventValueType(type->m_value) : 1;
            parameter.m_optional = StringToBool(GetXmlAttribute(node, "optional"));
            for (const cXmlNode* value = node->m_firstChild; value != nullptr; value = value->m_next) {
                const cXmlNode* id = value->FindAttribute("id");
                const int32_t tokenId = id != nullptr ? std::atoi(id->m_value.c_str()) : kDefaultTokenId;
                const int32_t position = static_cast<int32_t>(parameter.m_values.size());
                parameter.m_values.push_back(GetXmlAttribute(value, "val"));
                m_tokens.emplace(tokenId, cToken{eventId, position});
            }
            if (!parameter.m_name.empty())
                definition.m_parameters.push_back(std::move(parameter));
        }
        if (!definition.m_name.empty())
            m_events.emplace(eventId, std::move(definition));
    }
}

void ReportingAPI::ReportToken(int32_t tokenId)
{
    auto found = m_tokens.find(tokenId);
    if (found == m_tokens.end()) {
        ENGINE_LOG(2, "Try to report invalide token %d", tokenId);
        return;
    }
    cReportEvent event(found->second.m_eventId, found->second.m_valueIndex);
}

float ReportingAPI::GetPlayTime()
{
    return static_cast<float>(GetProfileHost().GetTotalTime()) + m_storedPlayTime;
}

bool ReportingAPI::FindEvent(int32_t eventId, cEventDefinition& definition) const
{
    auto found = m_events.find(eventId);
    if (found == m_events.end())
        return false;
    definition = found->second;
    return true;
}

bool ReportingAPI::FindToken(int32_t tokenId, cToken& token) const
{
    auto found = m_tokens.find(tokenId);
    if (found == m_tokens.end())
        return false;
    token = found->second;
    return true;
}

void ReportingAPI::OnEventLogged(const std::string& name, const std::vector<cEventValue>& values, bool timed)
{
    if (m_sink != nullptr)
        m_sink->OnEventLogged(name, values, timed);
}

void ReportingAPI::OnEventEnded(const std::string& name, const std::vector<cEventValue>& values)
{
    if (m_sink != nullptr)
        m_sink->OnEventEnded(name, values);
}

void ReportingAPI::Load(const std::wstring&, cMemoryStream& block, int32_t)
{
    float stored = 0.0f;
    if (cStream::ReadFloat(block, stored))
        m_storedPlayTime = stored;
    EnsurePlayTimeReporter();
}

void ReportingAPI::Save(const std::wstring&, cMemoryStream& block)
{
    cStream::WriteFloat(block, GetPlayTime());
}

void ReportingAPI::Reset(const std::wstring&)
{
    m_storedPlayTime = 0.0f;
    EnsurePlayTimeReporter();
}

void ReportingAPI::EnsurePlayTimeReporter()
{
    cProfileHost& host = GetProfileHost();
    if (!host.HasPlayTimeReporter())
        host.AttachPlayTimeReporter(std::make_unique<cPlayTimeReporter>(m_storedPlayTime));
}

void ReportEvent(int32_t eventId)
{
    cReportEvent event(eventId);
}

void ReportEvent(int32_t eventId, const std::string& valueText)
{
    cReportEvent event(eventId);
    event.SetValue(0, valueText);
}

// ---- cReportEvent ----------------------------------------------------------------------------

cReportEvent::cReportEvent(int32_t eventId)
    : m_eventId(eventId)
{
    m_valid = GetReportingAPI()->FindEvent(eventId, m_definition);
    if (!m_valid)
        return;
    m_reportedName = m_definition.m_name;
    for (size_t i = 0; i < m_definition.m_parameters.size(); ++i) {
        const cEventParameter& parameter = m_definition.m_parameters[i];
        if (parameter.m_valueType != 2 && parameter.m_valueType != 3)
            continue;
        m_thresholds.clear();
        m_timedParameter = static_cast<int32_t>(i);
        for (const std::string& text : parameter.m_values)
            m_thresholds.push_back(std::atoi(text.c_str()));
    }
}

cReportEvent::cReportEvent(int32_t eventId, const std::string& valueText)
    : cReportEvent(eventId)
{
    m_valid = SetValue(0, valueText);
}

cReportEvent::cReportEvent(int32_t eventId, int32_t valueIndex)
    : cReportEvent(eventId)
{
    m_valid = SetValueByIndex(0, valueIndex);
}

cReportEvent::~cReportEvent()
{
    if (m_state == STATE_NEW && !m_definition.m_timed && !HasTimedSequence())
        Log();
    else if (m_state == STATE_RUNNING)
        End(true);
}

bool cReportEvent::HasTimedSequence() const
{
    for (const cEventParameter& parameter : m_definition.m_parameters)
        if (parameter.m_valueType == 3)
            return true;
    return false;
}

void cReportEvent::Store(const std::string& parameterName, const std::string& text)
{
    for (cEventValue& value : m_values) {
        if (value.m_name == parameterName) {
            value.m_value = text;
            return;
        }
    }
    m_values.push_back({parameterName, text});
}

bool cReportEvent::SetValue(int32_t parameterIndex, const std::string& text)
{
    if (!m_valid)
        return false;
    if (parameterIndex < 0 || static_cast<size_t>(parameterIndex) >= m_definition.m_parameters.size() ||
        m_definition.m_parameters[parameterIndex].m_valueType == 1) {
        m_valid = false;
        return false;
    }
    Store(m_definition.m_parameters[parameterIndex].m_name, text);
    return true;
}

bool cReportEvent::SetValueByIndex(int32_t parameterIndex, int32_t valueIndex)
{
    if (!m_valid)
        return false;
    if (parameterIndex < 0 || static_cast<size_t>(parameterIndex) >= m_definition.m_parameters.size()) {
        m_valid = false;
        return false;
    }
    const cEventParameter& parameter = m_definition.m_parameters[parameterIndex];
    if (valueIndex < 0 || static_cast<size_t>(valueIndex) >= parameter.m_values.size()) {
        m_valid = false;
        return false;
    }
    Store(parameter.m_name, parameter.m_values[valueIndex]);
    return true;
}

void cReportEvent::ReplacePlaceholder(const std::string& key, const std::string& text)
{
    const std::string pattern = "@" + key + "@";
    for (cEventValue& value : m_values) {
        ReplaceFirst(value.m_name, pattern, text);
        ReplaceFirst(value.m_value, pattern, text);
    }
    for (cEventParameter& parameter : m_definition.m_parameters)
        ReplaceFirst(parameter.m_name, pattern, text);
    ReplaceFirst(m_reportedName, pattern, text);
}

bool cReportEvent::Log()
{
    for (const cEventParameter& parameter : m_definition.m_parameters) {
        if (parameter.m_optional)
            continue;
        bool present = false;
        for (const cEventValue& value : m_values)
            present = present || value.m_name == parameter.m_name;
        if (!present)
            m_valid = false;
    }
    if (!m_valid || m_state != STATE_NEW)
        return false;
    m_state = m_definition.m_timed ? STATE_RUNNING : STATE_LOGGED;
    GetReportingAPI()->OnEventLogged(m_reportedName, m_values, m_definition.m_timed);
    if (m_definition.m_timed)
        m_values.clear(); // rebuilt for the end report
    return true;
}

bool cReportEvent::End(bool reset)
{
    if (!m_valid || m_state != STATE_RUNNING)
        return false;
    m_state = reset ? STATE_NEW : STATE_ENDED;
    GetReportingAPI()->OnEventEnded(m_reportedName, m_values);
    return true;
}

void cReportEvent::SkipPassedThresholds(float seconds)
{
    if (m_timedParameter < 0 || m_definition.m_parameters[m_timedParameter].m_valueType != 3)
        return;
    while (!m_thresholds.empty() && seconds > static_cast<float>(m_thresholds.front()) * 60.0f)
        m_thresholds.pop_front();
}

bool cReportEvent::Update(float seconds)
{
    bool remain = false;
    if (m_timedParameter >= 0) {
        if (m_thresholds.empty())
            return false;
        size_t i = 0;
        while (i < m_thresholds.size() && !(seconds < static_cast<float>(m_thresholds[i]) * 60.0f))
            ++i;
        std::string text;
        if (m_definition.m_parameters[m_timedParameter].m_valueType == 3) {
            if (i == 0)
                return false;
            text = FormatMinutes(m_thresholds[i - 1]) + " min";
            m_thresholds.pop_front();
            remain = !m_thresholds.empty();
        } else if (i == m_thresholds.size()) {
            text = FormatMinutes(m_thresholds.back()) + "+ min";
        } else {
            text = FormatMinutes(i == 0 ? 0 : m_thresholds[i - 1]) + "-" + FormatMinutes(m_thresholds[i]) + " min";
        }
        m_valid = SetValue(m_timedParameter, text);
    }
    const bool logged = Log();
    if (logged && remain)
        m_state = STATE_NEW;
    return logged;
}

// ---- cPlayTimeReporter -----------------------------------------------------------------------

cPlayTimeReporter::cPlayTimeReporter(float startTime)
    : m_event(kEventId)
    , m_startTime(startTime)
{
    m_event.SkipPassedThresholds(startTime);
}

void cPlayTimeReporter::Update()
{
    m_event.Update(static_cast<float>(GetProfileHost().GetTotalTime()) + m_startTime);
}
