/*
 * Holds a script thread until enough location time has passed, a click arrives or the surrounding
 * effects end. Loading keeps the time text and its number, Run notes the starting time, and each
 * Poll compares against it without storing anything. The start time is therefore the one value
 * this class adds to a save.
 */
#include "game/scenario/commands/delay_cmd.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "engine/objects/control_support.h"
#include "game/scenario/script_world.h"

void cDelayCmd::LoadItem(const cXmlNode& item)
{
    m_timeText = GetXmlAttribute(&item, "name");
    m_timeSeen = true;
    // Text that is not a number gives 0, so "click" and "#" texts also leave 0 here; Poll must
    // look at the text before it trusts this number.
    m_fixedTime = static_cast<float>(std::atof(m_timeText.c_str()));
}

bool cDelayCmd::Load(const cXmlNode& node)
{
    const bool loaded = cCommand::Load(node);
    if (!m_timeSeen)
        ENGINE_LOG(LOG_WARNING, "%s: <delay> has no time; it waits for the commands around it", DescribeOrigin().c_str());
    return loaded;
}

void cDelayCmd::Run()
{
    cScriptLocation* location = GetLocation();
    m_startTime = location != nullptr ? location->GetElapsedTime() : 0.0;
}

int cDelayCmd::Poll()
{
    float seconds = m_fixedTime;
    if (!m_timeText.empty() && m_timeText[0] == '#') {
        std::string text;
        ExpandValue(m_timeText, text);
        if (text == "click")
            return IsPrimaryButtonPressed() ? kStepChildren : kStepWait;
        seconds = static_cast<float>(std::atof(text.c_str()));
    } else if (m_timeText == "click") {
        return IsPrimaryButtonPressed() ? kStepChildren : kStepWait;
    }
    if (seconds > 0.0f) {
        cScriptLocation* location = GetLocation();
        const double now = location != nullptr ? location->GetElapsedTime() : 0.0;
        // Started at 12.0 with a time of 2.5, the polls wait until the location clock reads 14.5.
        return now - m_startTime >= seconds ? kStepChildren : kStepWait;
    }
    if (seconds == 0.0f)
        return CanContinue() ? kStepChildren : kStepWait;
    return kStepWait;
}

void cDelayCmd::SaveState(cStream& stream)
{
    uint64_t bits = 0;
    // The shifts fix the byte order whatever the machine's own, so LoadState must rebuild the
    // value with the same shifts.
    std::memcpy(&bits, &m_startTime, 8);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    stream.Write(bytes, 8);
    cCommand::SaveState(stream);
}

bool cDelayCmd::LoadState(cStream& stream)
{
    uint8_t bytes[8] = {};
    // A short read leaves the current start time untouched and the base record unread.
    if (stream.Read(bytes, 8) != 8)
        return false;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(bytes[i]) << (8 * i);
    std::memcpy(&m_startTime, &bits, 8);
    return cCommand::LoadState(stream);
}
