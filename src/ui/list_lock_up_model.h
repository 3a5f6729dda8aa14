#pragma once

#include <QSortFilterProxyModel>
#include <QStringListModel>

#include <string>
#include <vector>

namespace qo {

// The table behind the look-up dialog: the values sorted ascending without regard to letter case, shown whole
// (never cut), and filtered to the values that contain the search text, letter case ignored. The search text
// counts as it is typed; only a search text that is blank once trimmed switches the filter off. Quotes and
// wildcard characters typed into the search are plain characters.
class TListLockUpModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit TListLockUpModel(QObject* parent = nullptr);

    void SetValues(const std::vector<std::string>& values);
    void SetSearchText(const QString& text);

    // The shown row of the first value that begins with the prefix, letter case ignored; -1 when none does.
    int Locate(const QString& prefix) const;
    QString ValueAt(int row) const;

private:
    QStringListModel values_;
};

} // namespace qo
