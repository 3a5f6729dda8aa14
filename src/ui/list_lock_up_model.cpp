/*
 * Holds the values in an inner string list model and shows them through the proxy's filter, so
 * every row number here is a row of the filtered list. SetValues sorts once on the way in,
 * SetSearchText sets the filter, and Locate and ValueAt read the shown rows.
 */
#include "ui/list_lock_up_model.h"

#include <algorithm>

namespace qo {

TListLockUpModel::TListLockUpModel(QObject* parent) : QSortFilterProxyModel(parent) {
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setSourceModel(&values_);
}

void TListLockUpModel::SetValues(const std::vector<std::string>& values) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(values.size()));
    for (const std::string& value : values) {
        list.append(QString::fromStdString(value));
    }
    // Stable, so values that differ only in letter case keep the order they came in.
    std::stable_sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    values_.setStringList(list);
}

void TListLockUpModel::SetSearchText(const QString& text) {
    // A fixed string, so wildcard characters match themselves. Only the blank test trims: " ab"
    // filters on " ab" with the space.
    setFilterFixedString(text.trimmed().isEmpty() ? QString() : text);
}

int TListLockUpModel::Locate(const QString& prefix) const {
    for (int row = 0; row < rowCount(); ++row) {
        if (ValueAt(row).startsWith(prefix, Qt::CaseInsensitive)) {
            return row;
        }
    }
    return -1;
}

QString TListLockUpModel::ValueAt(int row) const {
    return data(index(row, 0)).toString();
}

} // namespace qo
