#pragma once

#include "services/ai/event_stream.h"
#include "services/ai/http_stream.h"

#include <QCoroTask>

namespace quillmere::ai {

/// The lines of a streamed event-stream response, batch by batch as the body arrives.
class EventLines
{
public:
    explicit EventLines(HttpStream &http)
        : m_http(http)
    {}

    /// The lines completed by the next part of the body (the last line included once the body
    /// has ended); nothing when everything has been handed out. Throws HttpError, and
    /// StreamDecodeError once the lines before malformed bytes have been handed out.
    QCoro::Task<std::optional<QStringList>> next();

private:
    HttpStream &m_http;
    EventStreamReader m_reader;
    bool m_ended = false;
};

/// The whole remaining body of a response (an error body, for one).
QCoro::Task<QByteArray> readAll(HttpStream &http);

} // namespace quillmere::ai
