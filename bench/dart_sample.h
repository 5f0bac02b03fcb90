// Dart code as the code-streaming drivers send it: the same eight lines over and over.
#pragma once

#include <QString>

namespace quillmere::bench {

/// `bytes` characters of Dart code.
inline QString dartCode(int bytes)
{
    static const QString unit = QStringLiteral(
        "class Counter {\n  int value = 0; // how far\n  /* Adds one. */\n"
        "  void increment() => value++;\n  String get label => 'Count: $value ${value + 1}';\n"
        "  static const limit = 1_000;\n}\n\n");
    QString code;
    while (code.size() < bytes)
        code += unit;
    return code.left(bytes);
}

} // namespace quillmere::bench
