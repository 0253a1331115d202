#include "host/shell/PageLocaleFileModel.h"

#include <QFileSystemModel>
#include <QLocale>

namespace {

// The file system model's columns.
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

}  // namespace

QVariant PageLocaleFileModel::data(const QModelIndex& index, int role) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
  const QModelIndex source = mapToSource(index);
  // A folder has no size of its own: the model's text for it (none) stays.
  if (index.column() == kSizeColumn && !files->isDir(source)) {
    return QLocale().formattedDataSize(files->size(source));
  }
  if (index.column() == kDateColumn) return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
  return QIdentityProxyModel::data(index, role);
}
