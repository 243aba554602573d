-- Расходы за период по товарам в основной валюте, от больших к меньшим (операции без товара не входят).
SELECT
  O.ITEM AS RNAME,
  SUM(O.CVALUE * O.SCALE) / 10000.0 AS RVALUE
FROM OUTCOMINGS_V O
WHERE O.ITEM_ID IS NOT NULL
  AND O.ARTICLE_TYPE = 2
  AND O.CDATE BETWEEN :MinDate AND :MaxDate
  AND (O.USER_ID = :UserId OR :IsAdmin)
GROUP BY O.ITEM_ID
ORDER BY RVALUE DESC, RNAME
