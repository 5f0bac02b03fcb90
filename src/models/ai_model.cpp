/*
 * Builds the catalogue of built-in models as new immutable records on every call. Each entry gives
 * a display name, a model code, a brand, a context window in tokens, an optional badge and a
 * description. Every record leaves id empty. Because records are compared by identity, records
 * from two separate calls never match each other, even when their codes are equal.
 */
#include "models/ai_model.h"

namespace quillmere {

QList<AIModelPtr> makeBuiltInModels()
{
    // The arguments come in a different order from AIModel's fields: code is second and
    // description last here, and the lambda puts each into its proper field.
    const auto model = [](const char *name, const char *code, AIBrand brand, std::int64_t window,
                          const char *badge, const char *description) {
        // A null badge pointer becomes an absent badge, not an empty string; id is always nullopt,
        // unlike custom models.
        return std::make_shared<const AIModel>(AIModel{
            QString::fromUtf8(name),
            QString::fromUtf8(description),
            brand,
            QString::fromUtf8(code),
            window,
            badge ? std::optional<QString>(QString::fromUtf8(badge)) : std::nullopt,
            std::nullopt,
        });
    };
    using B = AIBrand;
    // This list order is the catalogue order, grouped by brand but not in AIBrand order. The
    // default-code fallback in the selection rules finds a record here only while one entry
    // carries kDefaultModelCode.
    return {
        model("Claude 3.7 Sonnet", "claude-3-7-sonnet@20250219", B::anthropic, 200000, "LATEST",
              "Anthropic's hybrid reasoning model with state-of-the-art coding and extended "
              "thinking"),
        model("Claude 3.5 Sonnet", "claude-3-5-sonnet-20240620", B::anthropic, 200000, nullptr,
              "Advanced reasoning and coding with superior instruction following"),
        model("GPT-4o", "gpt-4o", B::openai, 128000, "RECOMMENDED",
              "Latest model with improved instruction following and task execution"),
        model("GPT-4.1", "gpt-4.1", B::openai, 1048000, nullptr,
              "Advanced coding-focused model with million-token context window"),
        model("o3", "o3", B::openai, 128000, nullptr,
              "Advanced reasoning model for complex tasks and problem-solving"),
        model("o3-mini", "o3-mini", B::openai, 128000, nullptr,
              "Smaller, faster reasoning model for coding and problem-solving"),
        model("o4-mini", "o4-mini", B::openai, 128000, "NEW",
              "Compact, efficient model with improved performance and faster response"),
        model("o1-pro", "o1-pro", B::openai, 128000, nullptr,
              "Professional grade model focused on business applications"),
        model("Grok-3 Beta", "grok-3-beta", B::xai, 128000, "NEW",
              "Flagship model that excels at enterprise tasks like data extraction, programming, "
              "and text summarization"),
        model("Gemini 2.5 Pro Preview", "gemini-2.5-pro-preview-03-25", B::google, 1000000, "NEW",
              "Enhanced thinking and reasoning, multimodal understanding, advanced coding"),
        model("Gemini 2.5 Flash Preview", "gemini-2.5-flash-preview-04-17", B::google, 1000000,
              "PREVIEW", "Adaptive thinking, cost efficiency with multimodal capabilities"),
        model("Gemini Flash 2.0 Thinking", "gemini-2.0-flash-thinking-exp-01-21", B::google,
              1000000, "EXPERIMENTAL", "Advanced model optimized for thoughtful analysis"),
        model("Gemini Flash 2.0", "gemini-2.0-flash-exp", B::google, 1000000, nullptr,
              "Fast and efficient for quick tasks"),
        model("Gemini 2.0 Flash-Lite", "gemini-2.0-flash-lite", B::google, 500000, nullptr,
              "Cost efficiency and low latency with multimodal capabilities"),
        model("Gemini 1.5 Pro", "gemini-1.5-pro", B::google, 2000000, nullptr,
              "Professional grade model with enhanced capabilities"),
        model("Gemini 1.5 Flash", "gemini-1.5-flash", B::google, 1000000, nullptr,
              "Fast and reliable base model"),
    };
}

} // namespace quillmere
