#pragma once

#include <QIdentityProxyModel>

// The file list of Qt's own file dialog, with its sizes and dates written as
// the program's language writes them. The file system model under the
// dialog writes them in the system's locale (QLocale::system(), from the
// environment), which a change of the default locale does not reach: a
// Chinese system would show "31 字节" in an English dialog, an English one
// "PM" in a Chinese dialog. Here the size and date columns of files are
// written with the default locale (QLocale(), which ProgramLanguage sets to
// the page's language) at the moment they are drawn; every other column,
// role and the order of the files are the file system model's own.
//
// Set it on a QFileDialog that does not use the desktop's dialog
// (QFileDialog::setProxyModel); on any other source model it changes nothing.
class PageLocaleFileModel final : public QIdentityProxyModel {
  Q_OBJECT

 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override;
};
