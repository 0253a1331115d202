#include "host/shell/PageLooks.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// A computed colour as the browser writes it; an alpha of 0 covers nothing.
QColor ComputedColour(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral(R"(^rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*([0-9.]+)\s*)?\)$)"));
  const QRegularExpressionMatch match = pattern.match(text.trimmed());
  if (!match.hasMatch()) return {};
  const int red = match.captured(1).toInt(), green = match.captured(2).toInt(), blue = match.captured(3).toInt();
  if (red > 255 || green > 255 || blue > 255) return {};
  bool ok = true;
  const double alpha = match.captured(4).isEmpty() ? 1.0 : match.captured(4).toDouble(&ok);
  if (!ok || alpha <= 0 || alpha > 1) return {};
  // What shows through a part-transparent page is the window's own white
  // in the browser: the colour the user sees over it.
  const auto over = [alpha](int channel) { return qRound(channel * alpha + 255 * (1 - alpha)); };
  return QColor(over(red), over(green), over(blue));
}

}  // namespace

std::optional<PageLooks> ParsePageLooks(const QString& json) {
  const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
  if (!document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  const QJsonValue language = object.value(QStringLiteral("lang"));
  const QJsonValue background = object.value(QStringLiteral("background"));
  if (!language.isString() || !background.isString()) return std::nullopt;
  return PageLooks{language.toString(), ComputedColour(background.toString())};
}
