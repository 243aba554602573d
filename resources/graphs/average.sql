-- Средняя сумма одной покупки в каждом месяце периода, в основной валюте.
-- Суммы и число покупок сначала складываются по дате и счету в порядке даты
-- (индекс IX_OUTCOMINGS_DATE_SUMS), затем по месяцу.
SELECT
  SUBSTR(S.CDATE, 6, 2) || '.' || SUBSTR(S.CDATE, 1, 4) AS RNAME,
  SUM(S.V * C.SCALE) / 10000.0 / SUM(S.N) AS RVALUE
FROM (
  SELECT O.CDATE, O.ACCOUNT_ID, SUM(O.CVALUE) AS V, COUNT(*) AS N
  FROM OUTCOMINGS O CROSS JOIN ARTICLES R ON R.ID = O.ARTICLE_ID
  WHERE R.OP_TYPE = 2
    AND O.CDATE BETWEEN :MinDate AND :MaxDate
    AND (:IsAdmin OR O.USER_ID = :UserId)
  GROUP BY O.CDATE, O.ACCOUNT_ID
) S
  JOIN ACCOUNTS A ON A.ID = S.ACCOUNT_ID
  JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID
GROUP BY SUBSTR(S.CDATE, 1, 7)
ORDER BY SUBSTR(S.CDATE, 1, 7)
