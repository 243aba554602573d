-- Расходы за период по контрагентам в основной валюте, от больших к меньшим.
-- Строки берутся в порядке контрагента, статьи и счета (индекс IX_OUTCOMINGS_CONTRACTOR_SUMS;
-- плюс перед датой не дает базе выбрать индекс по дате и сортировать все расходы).
SELECT
  IFNULL(K.TITLE, '(без контрагента)') AS RNAME,
  SUM(S.V * C.SCALE) / 10000.0 AS RVALUE
FROM (
  SELECT O.CONTRACTOR_ID, O.ARTICLE_ID, O.ACCOUNT_ID, SUM(O.CVALUE) AS V
  FROM OUTCOMINGS O
  WHERE +O.CDATE BETWEEN :MinDate AND :MaxDate
    AND (:IsAdmin OR O.USER_ID = :UserId)
  GROUP BY O.CONTRACTOR_ID, O.ARTICLE_ID, O.ACCOUNT_ID
) S
  JOIN ARTICLES R ON R.ID = S.ARTICLE_ID
  JOIN ACCOUNTS A ON A.ID = S.ACCOUNT_ID
  JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID
  LEFT JOIN CONTRACTORS K ON K.ID = S.CONTRACTOR_ID
WHERE R.OP_TYPE = 2
GROUP BY S.CONTRACTOR_ID
ORDER BY RVALUE DESC, RNAME
