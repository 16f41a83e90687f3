#!/usr/bin/env python3
"""Computes the model report's blocked cross-validation with scikit-learn and compares it,
fold by fold, with the program's own figures (bench_cross_validation).

    bench/cross_validation_agreement.py SET.csv OURS.txt

SET.csv: the benchmark set as `bench_model_bench --write-csv=SET.csv` writes it (feature
columns, then `class`). OURS.txt: the output of `bench_cross_validation`.

Everything here is written apart from the program: the folds (contiguous blocks of each
gesture's windows, the longer blocks first, the window on each side of a test block kept
out of training), the scaler (scikit-learn's StandardScaler, fitted on each fold's
training rows), gamma = 1 / (k * variance of the whole standardised training matrix),
and scikit-learn's SVC with C = 15 and the RBF kernel. Exits 1 when a fold differs.
"""
import re
import sys

import numpy as np
from sklearn.preprocessing import StandardScaler
from sklearn.svm import SVC

FOLDS = 5
NEIGHBOURS = 1


def blocked_folds(labels, folds):
    numbers = np.zeros(len(labels), dtype=int)
    for label in np.unique(labels):
        rows = np.flatnonzero(labels == label)
        sizes = [len(rows) // folds + (1 if f < len(rows) % folds else 0) for f in range(folds)]
        start = 0
        for fold, size in enumerate(sizes):
            numbers[rows[start:start + size]] = fold
            start += size
    return numbers


def split(labels, numbers, fold):
    train, test = [], []
    for label in np.unique(labels):
        rows = np.flatnonzero(labels == label)
        for p, row in enumerate(rows):
            if numbers[row] == fold:
                test.append(row)
                continue
            near = rows[max(0, p - NEIGHBOURS):p + NEIGHBOURS + 1]
            if not np.any(numbers[near] == fold):
                train.append(row)
    return np.array(sorted(train)), np.array(sorted(test))


def main():
    data = np.genfromtxt(sys.argv[1], delimiter=",", names=True)
    names = data.dtype.names
    features = np.column_stack([data[n] for n in names[:-1]])
    labels = data[names[-1]].astype(int)

    ours = {}
    with open(sys.argv[2]) as text:
        for line in text:
            found = re.match(r"fold (\d+): (\d+) of (\d+) \(trained on (\d+)\)", line)
            if found:
                ours[int(found[1])] = tuple(int(found[i]) for i in (2, 3, 4))

    numbers = blocked_folds(labels, FOLDS)
    differ = 0
    right_all = tested_all = 0
    for fold in range(FOLDS):
        train, test = split(labels, numbers, fold)
        scaler = StandardScaler().fit(features[train])
        z = scaler.transform(features[train])
        gamma = 1.0 / (z.shape[1] * z.var())
        model = SVC(C=15.0, kernel="rbf", gamma=gamma).fit(z, labels[train])
        right = int(np.sum(model.predict(scaler.transform(features[test])) == labels[test]))
        theirs = (right, len(test), len(train))
        right_all += right
        tested_all += len(test)
        same = ours.get(fold + 1) == theirs
        differ += 0 if same else 1
        print(f"fold {fold + 1}: scikit-learn {right} of {len(test)} (trained on {len(train)}), "
              f"ours {ours.get(fold + 1)}: {'same' if same else 'DIFFERENT'}")
    print(f"scikit-learn accuracy: {100.0 * right_all / tested_all:.2f} % ({right_all} of {tested_all})")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
