#include "engine/core/log.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "engine/core/stream.h"
#include "engine/core/text_convert.h"

cLog::cLog() = default;

cLog::~cLog()
{
    std::lock_guard lock(m_mutex);
    m_fileStream.reset();
}

void cLog::Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintV(format, args);
    va_end(args);
}

void cLog::PrintV(const char* format, va_list args)
{
    std::lock_guard lock(m_mutex);
    if (!m_enabled)
        return;
    char buffer[1000];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    Write(buffer);
}

void cLog::Message(int level, const char* sourcePath, int line, const char* format, ...)
{
    std::lock_guard lock(m_mutex);
    m_level = level;
    m_sourcePath = sourcePath != nullptr ? sourcePath : "";
    m_line = line;
    va_list args;
    va_start(args, format);
    PrintV(format, args);
    va_end(args);
}

void cLog::Write(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    if (!m_enabled)
        return;
    std::string fileLine;
    std::string debugText;
    const std::string where = std::string(m_sourcePath) + "(" + IntToString(m_line) + "): ";
    switch (m_level) {
    case LOG_INFO:
        fileLine = text + "\n";
        debugText = fileLine;
        break;
    case LOG_WARNING:
        fileLine = "Warning: " + text + "!\n";
        debugText = "Warning: " + text + "\n";
        break;
    case LOG_ERROR:
        fileLine = where + "Error: " + text + "!\n";
        debugText = where + "Error: " + text + "\n";
        break;
    case LOG_FATAL:
        fileLine = where + "PROGRAM ABORTING! " + text + "\n";
        debugText = fileLine;
        break;
    default:
        debugText = text + "\n";
        break;
    }
    WriteToFile(fileLine);
    if (m_stderr) {
        // One write call per message keeps lines whole between processes too.
        ssize_t written = ::write(STDERR_FILENO, debugText.data(), debugText.size());
        (void)written;
    }
    if (m_sink)
        m_sink(m_level, debugText);
    if (m_level == LOG_FATAL)
        std::exit(0);
}

void cLog::WriteToFile(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    if (text.empty() || !m_opened || !m_toFile || !m_fileStream)
        return;
    m_fileStream->Write(text.data(), static_cast<uint32_t>(text.size()));
}

void cLog::SetDebugSink(tSink sink)
{
    std::lock_guard lock(m_mutex);
    m_sink = std::move(sink);
}

void cLog::AttachFile(std::unique_ptr<cStream> stream)
{
    std::lock_guard lock(m_mutex);
    m_fileStream = std::move(stream);
    m_toFile = true;
    m_opened = true;
}

std::unique_ptr<cStream> cLog::DetachFile()
{
    std::lock_guard lock(m_mutex);
    m_toFile = false;
    m_opened = false;
    return std::move(m_fileStream);
}
