#pragma once

#include <QString>

namespace quillmere::ai {

/// Base addresses (scheme and host, no trailing slash) of the four providers. Each can be
/// replaced at start by an environment variable, for tests and local gateways.
struct BaseUrls
{
    QString openAI;
    QString xAI;
    QString anthropic;
    QString gemini;
};

/// Read from the environment on first use and kept for the life of the process.
const BaseUrls &baseUrls();

} // namespace quillmere::ai
