-- Доходы за период по статьям в основной валюте, от больших к меньшим (без переводов и обменов).
-- Строки берутся в порядке статьи и счета (индекс IX_INCOMINGS_ARTICLE_SUMS): база не сортирует их.
-- Суммы сначала складываются по статье и счету, затем переводятся в основную валюту.
SELECT
  R.TITLE AS RNAME,
  SUM(S.V * C.SCALE) / 10000.0 AS RVALUE
FROM (
  SELECT O.ARTICLE_ID, O.ACCOUNT_ID, SUM(O.CVALUE) AS V
  FROM INCOMINGS O
  WHERE +O.CDATE BETWEEN :MinDate AND :MaxDate
    AND (:IsAdmin OR O.USER_ID = :UserId)
  GROUP BY O.ARTICLE_ID, O.ACCOUNT_ID
) S
  JOIN ARTICLES R ON R.ID = S.ARTICLE_ID
  JOIN ACCOUNTS A ON A.ID = S.ACCOUNT_ID
  JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID
WHERE R.OP_TYPE = 1
GROUP BY S.ARTICLE_ID
ORDER BY RVALUE DESC, RNAME
