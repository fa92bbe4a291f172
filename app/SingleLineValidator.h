#pragma once
// Keeps an input field on one line, as a single-line edit control does: text
// typed, pasted or set there ends at its first line break. (A user name with
// a line break would otherwise spill into the lines of user.ini.)

#include <QValidator>

class TSingleLineValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        // What was just put in lies before the cursor: cut it at its first
        // line break and keep the text after the cursor.
        const auto isBreak = [](QChar c) { return c == u'\r' || c == u'\n'; };
        const qsizetype end = std::min<qsizetype>(pos, input.size());
        for (qsizetype i = 0; i < end; ++i) {
            if (isBreak(input[i])) {
                input.remove(i, end - i);
                pos = static_cast<int>(i);
                break;
            }
        }
        for (qsizetype i = pos; i < input.size(); ++i) {
            if (isBreak(input[i])) {
                input.truncate(i);
                break;
            }
        }
        return Acceptable;
    }
};
