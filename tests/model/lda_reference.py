#!/usr/bin/env python3
"""The reference figures of linear_discriminant_test.cpp, from scikit-learn.

Fits LinearDiscriminantAnalysis (solver 'lsqr', no shrinkage, priors from the data) on
the same 29 rows the test holds, and prints its predictions for those rows, its accuracy
on them and its decision values for the query points, as C++ literals; then the same with
a constant fifth column added, which makes the covariance singular. Not run by CI: run it
by hand (Debian's python3-sklearn) when the data changes, and paste what it prints.

    /usr/bin/python3 tests/model/lda_reference.py
"""
import numpy as np
import sklearn
from sklearn.discriminant_analysis import LinearDiscriminantAnalysis

# Four features, class last: class 1 around (0, 0, 0, 0), class 2 around
# (1.5, 1, 0.5, 0), class 3 around (0.5, 2, 1, 1), all with spread 1.2, so they overlap.
ROWS = [
    (0.00, 0.36, -0.33, -1.07, 1),
    (-0.55, -1.19, 0.07, 1.61, 1),
    (-0.59, -0.74, 0.59, 0.43, 1),
    (0.13, -1.12, -0.04, 0.83, 1),
    (-1.61, -0.55, -2.28, -1.55, 1),
    (-2.21, -0.28, -1.52, 0.33, 1),
    (0.19, -0.22, -3.02, -0.65, 1),
    (-0.06, 0.14, -1.84, -0.57, 1),
    (-1.17, -0.97, 1.27, -0.97, 1),
    (-0.04, 1.06, -0.70, -0.13, 1),
    (0.13, 0.08, -1.47, 0.09, 1),
    (1.63, -1.86, 1.03, 0.14, 1),
    (0.73, 3.40, 1.41, -1.44, 2),
    (1.59, 1.69, 0.27, 0.82, 2),
    (1.42, 1.80, 2.23, -0.81, 2),
    (1.74, 0.44, 0.65, -1.42, 2),
    (0.80, 0.76, 1.58, 1.37, 2),
    (-0.09, 0.05, 1.28, -2.39, 2),
    (0.94, 0.88, 2.01, 0.83, 2),
    (1.11, 0.56, 0.20, 1.83, 2),
    (0.99, 0.64, 0.92, -0.14, 2),
    (0.26, 0.66, 0.99, 0.47, 3),
    (1.90, 2.78, 0.97, 1.80, 3),
    (0.09, 3.26, 0.99, 1.70, 3),
    (-1.05, 2.42, -1.03, -1.44, 3),
    (0.13, 0.92, 1.20, 3.69, 3),
    (-0.50, 1.25, 1.25, 1.59, 3),
    (0.29, 1.75, 1.84, 1.62, 3),
    (-0.74, 1.90, 1.04, -0.27, 3),
]
QUERIES = [
    (0.0, 0.0, 0.0, 0.0),
    (1.5, 1.0, 0.5, 0.0),
    (0.5, 2.0, 1.0, 1.0),
    (0.8, 1.0, 0.6, 0.4),
]
CONSTANT = 5.0


def literal(values):
    return "{" + ", ".join(repr(float(v)) for v in values) + "}"


def report(title, x, queries, y):
    lda = LinearDiscriminantAnalysis(solver="lsqr").fit(x, y)
    predicted = lda.predict(x)
    print(f"// {title}")
    print("predictions: {" + ", ".join(str(int(p)) for p in predicted) + "}")
    print(f"accuracy: {np.mean(predicted == y)!r} ({int(np.sum(predicted == y))} of {len(y)})")
    print("query predictions: {" + ", ".join(str(int(p)) for p in lda.predict(queries)) + "}")
    print("query decision values:")
    for scores in lda.decision_function(queries):
        print("  " + literal(scores) + ",")


def main():
    data = np.array(ROWS, dtype=float)
    x, y = data[:, :4], data[:, 4].astype(int)
    queries = np.array(QUERIES, dtype=float)
    print(f"// scikit-learn {sklearn.__version__}, numpy {np.__version__}")
    report("four features", x, queries, y)
    with_constant = np.hstack([x, np.full((len(x), 1), CONSTANT)])
    queries_with_constant = np.hstack([queries, np.full((len(queries), 1), CONSTANT)])
    report("a constant fifth column", with_constant, queries_with_constant, y)


if __name__ == "__main__":
    main()
