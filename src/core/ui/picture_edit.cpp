// Picture handling for the dialogs' edit fields.
#include "core/ui/picture_edit.h"

#include <QRegularExpressionValidator>

#include <charconv>

namespace core::ui
{

Picture parsePicture(const std::string &picture)
{
    Picture p;
    std::string tmpl = picture;
    if (!tmpl.empty() && tmpl[0] == '@') {
        size_t end = tmpl.find(' ');
        std::string functions = tmpl.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        p.upper = functions.find('!') != std::string::npos;
        tmpl = end == std::string::npos ? std::string() : tmpl.substr(end + 1);
    }
    if (tmpl.empty()) return p;
    p.width = int(tmpl.size());
    if (tmpl.find_first_not_of('!') == std::string::npos) p.upper = true;
    size_t point = tmpl.find('.');
    p.digits = 0;
    for (size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] != '9' && tmpl[i] != '#') continue;
        (point != std::string::npos && i > point ? p.decimals : p.digits)++;
    }
    return p;
}

QString numberText(double value)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, r.ptr - buf);
}

std::optional<double> numberOf(const QString &text)
{
    std::string s = text.trimmed().toStdString();
    if (s.empty()) return 0.0;
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

void applyPicture(QLineEdit &edit, bool number, const Picture &picture, int textWidth)
{
    if (number) {
        QString digits =
            picture.digits < 0 ? QStringLiteral("\\d*") : QString("\\d{0,%1}").arg(picture.digits);
        QString pattern = " *-?" + digits;
        if (picture.digits < 0)
            pattern += "(\\.\\d*)?";
        else if (picture.decimals > 0)
            pattern += QString("(\\.\\d{0,%1})?").arg(picture.decimals);
        edit.setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), &edit));
        return;
    }
    int width = picture.width > 0 ? picture.width : textWidth;
    if (width > 0) edit.setMaxLength(width);
    if (picture.upper) {
        QObject::connect(&edit, &QLineEdit::textEdited, &edit, [&edit](const QString &text) {
            int cursor = edit.cursorPosition();
            edit.setText(text.toUpper());
            edit.setCursorPosition(cursor);
        });
    }
}

} // namespace core::ui
