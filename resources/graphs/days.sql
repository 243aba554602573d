-- Расходы каждого дня периода в основной валюте (дни без расходов не показаны).
-- Суммы сначала складываются по дате и счету в порядке даты (индекс IX_OUTCOMINGS_DATE_SUMS),
-- затем переводятся в основную валюту.
SELECT
  SUBSTR(S.CDATE, 9, 2) || '.' || SUBSTR(S.CDATE, 6, 2) || '.' || SUBSTR(S.CDATE, 1, 4) AS RNAME,
  SUM(S.V * C.SCALE) / 10000.0 AS RVALUE
FROM (
  SELECT O.CDATE, O.ACCOUNT_ID, SUM(O.CVALUE) AS V
  FROM OUTCOMINGS O CROSS JOIN ARTICLES R ON R.ID = O.ARTICLE_ID
  WHERE R.OP_TYPE = 2
    AND O.CDATE BETWEEN :MinDate AND :MaxDate
    AND (:IsAdmin OR O.USER_ID = :UserId)
  GROUP BY O.CDATE, O.ACCOUNT_ID
) S
  JOIN ACCOUNTS A ON A.ID = S.ACCOUNT_ID
  JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID
GROUP BY SUBSTR(S.CDATE, 1, 10)
ORDER BY SUBSTR(S.CDATE, 1, 10)
