"""The two learners of the aggression models: L2-regularised logistic
regression (Newton's method, soft labels allowed) and small gradient-boosted
regression trees in the rank artifact's node layout."""
import numpy as np

LEAF = 255


def logistic(X, y, C, fit_intercept, max_iter, tol):
    """Minimises 0.5 |w|^2 + C * sum of log losses; returns (w, b, iterations).
    Labels may be soft (in [0, 1])."""
    n, d = X.shape
    A = np.hstack([X, np.ones((n, 1))]) if fit_intercept else X
    w = np.zeros(A.shape[1])
    penalty = np.ones(A.shape[1])
    if fit_intercept:
        penalty[-1] = 0.0  # the intercept is not shrunk
    for iteration in range(1, max_iter + 1):
        p = 1 / (1 + np.exp(-A @ w))
        gradient = penalty * w + C * A.T @ (p - y)
        hessian = np.diag(penalty) + C * (A.T * (p * (1 - p))) @ A
        step = np.linalg.solve(hessian + 1e-9 * np.eye(len(w)), gradient)
        w -= step
        if np.max(np.abs(step)) < tol:
            break
    b = w[-1] if fit_intercept else 0.0
    return (w[:-1] if fit_intercept else w), b, iteration


def _grow(X, r, rows, depth, max_depth, min_leaf, nodes):
    """Appends the subtree of `rows` to `nodes` (parents before children)
    and returns its root's index."""
    index = len(nodes)
    nodes.append(None)
    best = None
    # Each side keeps a quarter of the node's pieces, so that the trees stay
    # nearly full instead of peeling off a few outliers per split.
    smallest = max(min_leaf, len(rows) // 4)
    if depth < max_depth and len(rows) >= 2 * smallest:
        total = r[rows].sum()
        for f in range(X.shape[1]):
            order = rows[np.argsort(X[rows, f], kind='stable')]
            values = X[order, f]
            left_sums = np.cumsum(r[order])[:-1]
            counts = np.arange(1, len(order))
            ok = (counts >= smallest) & (len(order) - counts >= smallest)
            ok &= values[:-1] < values[1:]
            if not ok.any():
                continue
            gain = (left_sums ** 2 / counts
                    + (total - left_sums) ** 2 / (len(order) - counts))
            gain[~ok] = -np.inf
            k = int(np.argmax(gain))
            if best is None or gain[k] > best[0]:
                threshold = np.float32((values[k] + values[k + 1]) / 2)
                best = (gain[k], f, threshold)
    if best is None:
        nodes[index] = dict(feature=LEAF, is_leaf=1, left=0, right=0,
                            threshold=0.0, value=float(r[rows].mean()))
        return index
    _, f, threshold = best
    # A feature equal to the threshold goes left, as the scorer walks.
    go_left = X[rows, f] <= threshold
    left = _grow(X, r, rows[go_left], depth + 1, max_depth, min_leaf, nodes)
    right = _grow(X, r, rows[~go_left], depth + 1, max_depth, min_leaf, nodes)
    nodes[index] = dict(feature=f, is_leaf=0, left=left, right=right,
                        threshold=float(threshold), value=0.0)
    return index


def predict_tree(nodes, x):
    node = nodes[0]
    while not node['is_leaf']:
        go_right = node['threshold'] < x[node['feature']]
        node = nodes[node['right'] if go_right else node['left']]
    return node['value']


def boosted_trees(X, target, n_trees, learning_rate, max_depth=4, min_leaf=3):
    """Squared-loss gradient boosting from 0; leaf values carry the learning
    rate, so the model is the plain sum of the trees' leaves."""
    X = X.astype(np.float32)
    prediction = np.zeros(len(target))
    trees = []
    for _ in range(n_trees):
        nodes = []
        _grow(X, target - prediction, np.arange(len(target)), 0, max_depth,
              min_leaf, nodes)
        for node in nodes:
            if node['is_leaf']:
                node['value'] *= learning_rate
        prediction += np.array([predict_tree(nodes, x) for x in X])
        trees.append(nodes)
    return trees
